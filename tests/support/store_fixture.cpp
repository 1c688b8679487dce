#include "support/store_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "support/postgres_server.h"

namespace quorvex::testing {

std::unique_ptr<SqliteStore> StoreFixture::open() const {
  std::string error;
  std::unique_ptr<SqliteStore> store = SqliteStore::open(path, error);
  if (!store) throw std::runtime_error(error);
  return store;
}

std::string sqliteIntegrity(const std::string& path) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* into, int, char** values, char**) {
          *static_cast<std::string*>(into) = values[0] != nullptr ? values[0] : "";
          return 0;
        },
        &verdict, nullptr);
  }
  sqlite3_close(db);
  return verdict;
}

PostgresFixture::PostgresFixture() : uri(PostgresServer::shared().newDatabase()) {}

std::unique_ptr<AccountStore> PostgresFixture::open() const {
  std::string error;
  std::unique_ptr<AccountStore> store = openAccountStore(uri, error);
  if (!store) throw std::runtime_error(error);
  return store;
}

void runTogether(int children, const std::function<bool(int)>& work) {
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> pids;
  for (int child = 0; child < children; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The read below ends only when no process holds the write end, so each child must drop its
      // inherited copy.
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(3);  // all start when the pipe closes
      bool ok = false;
      try {
        ok = work(child);
      } catch (const std::exception& failure) {
        std::fprintf(stderr, "child %d: %s\n", child, failure.what());
      }
      // _exit skips the exit handlers and static destructors inherited from the test process,
      // which must run only in the parent.
      _exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
}

ProgramRun runWithInput(const std::vector<std::string>& arguments, const std::string& input) {
  TempDir output;
  // With files instead of pipes, the program can print any amount while the parent is still
  // writing input, and neither blocks the other.
  std::string outPath = output.path + "/out", errPath = output.path + "/err";
  int toChild[2];
  if (pipe(toChild) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child == 0) {
    dup2(toChild[0], 0);
    close(toChild[0]);
    // If the child kept this write end, its own standard input would never reach end of file.
    close(toChild[1]);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    execProgram(QUORVEX_BINARY, arguments);
  }
  close(toChild[0]);
  // A program that stops reading early must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  for (size_t done = 0; done < input.size();) {
    ssize_t wrote = write(toChild[1], input.data() + done, input.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  close(toChild[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ProgramRun run;
  // A signal's number is added to 128, so an abort (6) gives 134.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readWholeFile(outPath);
  run.err = readWholeFile(errPath);
  return run;
}

}  // namespace quorvex::testing
