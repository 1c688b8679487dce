// The account store under load: P processes recording visits into one SQLite file at once
// (each its own connection, as nodes are), then P processes hashing passwords at once
// through the hash limiter. Prints latencies and checks every count afterwards.
//
// Usage: accounts_store STORE PROCESSES VISITS_PER_PROCESS HANDLES HASHES
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "accounts/password.h"
#include "accounts/sqlite_store.h"

namespace {

using namespace quorvex;
using Micros = std::chrono::microseconds;

// Also runs inside the forked children, where the exit status 1 reaches inChildren through wait
// and ends the whole run.
std::unique_ptr<SqliteStore> openOrDie(const std::string& path) {
  std::string error;
  std::unique_ptr<SqliteStore> store = SqliteStore::open(path, error);
  if (!store) {
    std::fprintf(stderr, "accounts_store: %s\n", error.c_str());
    std::exit(1);
  }
  return store;
}

/// Runs work(child, out) in processes children at once; gives every int64 they wrote to out.
template <typename Work>
std::vector<int64_t> inChildren(int children, Work work) {
  // One pipe serves all the children. Each value is a single 8-byte write, well under PIPE_BUF, so
  // values from different children interleave whole and the reader never sees a torn one. Their
  // order across children is arbitrary.
  int results[2];
  if (pipe(results) != 0) std::exit(1);
  for (int child = 0; child < children; ++child) {
    if (fork() == 0) {
      close(results[0]);
      work(child, results[1]);
      // _exit skips the atexit handlers and stdio buffers copied from the parent, so output still
      // buffered there is not printed twice.
      _exit(0);
    }
  }
  // The read loop ends at end of file, which comes only when no write end is open; keeping this
  // one would block the parent forever.
  close(results[1]);
  std::vector<int64_t> values;
  int64_t value;
  while (read(results[0], &value, sizeof value) == sizeof value) values.push_back(value);
  close(results[0]);
  // Children are reaped only after the pipe is drained. Waiting first could deadlock once a child
  // blocks on a full pipe.
  int status = 0;
  bool failed = false;
  while (wait(&status) > 0) failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  if (failed) {
    std::fprintf(stderr, "accounts_store: a process failed\n");
    std::exit(1);
  }
  return values;
}

// Takes micros by value because it sorts them. The rate divides by the wall time of the whole
// phase, so it is the throughput of all processes together, not the inverse of a latency.
void report(const char* what, std::vector<int64_t> micros, double seconds) {
  std::sort(micros.begin(), micros.end());
  // The index is rounded down: with 100 values, at(0.99) gives 0.99 * 99 = 98.01, so element 98.
  auto at = [&](double share) { return micros[static_cast<size_t>(share * (micros.size() - 1))]; };
  std::printf("%-22s %7zu  %8.1f/s  median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what,
              micros.size(), static_cast<double>(micros.size()) / seconds, at(0.5) / 1000.0,
              at(0.99) / 1000.0, static_cast<double>(micros.back()) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: accounts_store STORE PROCESSES VISITS HANDLES HASHES\n");
    return 2;
  }
  const std::string path = argv[1];
  const int processes = std::atoi(argv[2]), visits = std::atoi(argv[3]),
            handles = std::atoi(argv[4]), hashes = std::atoi(argv[5]);
  const UtcSeconds now = std::time(nullptr);
  {
    // The inner block destroys this store before any fork, as a SQLite connection must not be
    // carried into a child.
    auto store = openOrDie(path);
    for (int h = 0; h < handles; ++h) {
      store->registerAccount({"caller" + std::to_string(h), "x", Charset::Auto, {}, now, 0});
    }
  }

  auto started = std::chrono::steady_clock::now();
  std::vector<int64_t> recordMicros = inChildren(processes, [&](int child, int out) {
    auto store = openOrDie(path);
    for (int i = 0; i < visits; ++i) {
      // Numbers the visits consecutively across children, then wraps over the handles: with 100
      // visits and 30 handles, child 1 starts at 100 % 30 = 10.
      int handle = (child * visits + i) % handles;
      auto begun = std::chrono::steady_clock::now();
      Visit visit{newVisitId(), "caller" + std::to_string(handle), now + i};
      if (store->recordVisit(visit) != VisitRecorded::Counted) _exit(1);
      int64_t micros =
          std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - begun).count();
      if (write(out, &micros, sizeof micros) != sizeof micros) _exit(1);
    }
  });
  double recordSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report("visits recorded", recordMicros, recordSeconds);

  // Repeats the children's handle arithmetic: 2 processes, 3 visits and 4 handles give two calls
  // each to handles 0 and 1, one each to 2 and 3. Handles that got no visit are not looked up.
  std::map<int, int64_t> expected;
  for (int child = 0; child < processes; ++child) {
    for (int i = 0; i < visits; ++i) ++expected[(child * visits + i) % handles];
  }
  auto store = openOrDie(path);
  for (auto [handle, calls] : expected) {
    std::optional<Account> account = store->find("caller" + std::to_string(handle));
    if (!account || account->calls != calls) {
      std::fprintf(stderr, "accounts_store: caller%d has %lld calls, made %lld\n", handle,
                   account ? static_cast<long long>(account->calls) : -1LL,
                   static_cast<long long>(calls));
      return 1;
    }
  }
  std::printf("every handle's calls equal its visits\n");

  HashLimiter limiter(hashSlotDirectoryFor(path));
  started = std::chrono::steady_clock::now();
  std::vector<int64_t> hashMicros = inChildren(processes, [&](int child, int out) {
    // Striding by processes splits the hashes without overlap: 8 hashes over 3 processes give
    // child 0 numbers 0, 3, 6 and child 2 only 2, 5.
    for (int i = child; i < hashes; i += processes) {
      auto begun = std::chrono::steady_clock::now();
      if (!hashPassword("bench password", limiter, Clock::now() + std::chrono::minutes(5))) {
        _exit(1);
      }
      int64_t micros =
          std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - begun).count();
      if (write(out, &micros, sizeof micros) != sizeof micros) _exit(1);
    }
  });
  double hashSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("hash slots: %u\n", limiter.slots());
  report("passwords hashed", hashMicros, hashSeconds);
  return 0;
}
