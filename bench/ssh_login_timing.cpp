// How long an SSH password try takes to be refused, for a handle that exists (a wrong
// password), one that does not, and one locked for the caller's address: the three must not
// be told apart by their time. Each try is a connection of its own through libssh's client,
// timed from the password sent to the refusal.
//
// Usage: ssh_login_timing setup USERS        (makes the store: Pilot, and Keeper locked)
//        ssh_login_timing PORT ROUNDS         (against a listener on that store)
#include <libssh/libssh.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accounts/account_store.h"
#include "accounts/account_time.h"
#include "accounts/password.h"

namespace {

using namespace quorvex;

int setUp(const std::string& users) {
  std::string error;
  std::unique_ptr<AccountStore> store = openAccountStore(users, error);
  if (!store) {
    std::fprintf(stderr, "ssh_login_timing: %s\n", error.c_str());
    return 1;
  }
  HashLimiter hashes(hashSlotDirectoryFor(users));
  for (const char* handle : {"Pilot", "Keeper"}) {
    std::optional<std::string> hash =
        hashPassword("tidewater", hashes, Clock::now() + std::chrono::minutes(1));
    if (!hash || store->registerAccount({handle, *hash, Charset::Auto, std::nullopt,
                                         utcSecondsNow()}) != Registered::Added) {
      std::fprintf(stderr, "ssh_login_timing: cannot register %s\n", handle);
      return 1;
    }
  }
  for (int failure = 0; failure < kLockoutFailures; ++failure) {
    store->reserveGuess("Keeper", "127.0.0.1", utcSecondsNow());
  }
  return 0;
}

/// Seconds from the password sent to its refusal, for user; a negative number when the try
/// was not refused as a wrong password is.
double refusalSeconds(int port, const char* user) {
  ssh_session session = ssh_new();
  int quiet = SSH_LOG_NOLOG;
  unsigned int portNumber = static_cast<unsigned int>(port);
  long timeout = 30;
  ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
  ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
  ssh_options_set(session, SSH_OPTIONS_USER, user);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  double seconds = -1;
  // The bench's own listener on loopback: its host key is not checked.
  if (ssh_connect(session) == SSH_OK) {
    ssh_userauth_none(session, nullptr);  // the probe every client makes first
    auto start = std::chrono::steady_clock::now();
    int answer = ssh_userauth_password(session, nullptr, "not the password");
    if (answer == SSH_AUTH_DENIED) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  ssh_disconnect(session);
  ssh_free(session);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "setup") return setUp(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: ssh_login_timing setup USERS | ssh_login_timing PORT ROUNDS\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  int rounds = std::max(1, std::atoi(argv[2]));
  struct Kind {
    const char* user;
    const char* what;
    std::vector<double> times;
  };
  std::vector<Kind> kinds{{"Pilot", "known handle, wrong password", {}},
                          {"Nobody", "unknown handle", {}},
                          {"Keeper", "locked handle", {}}};
  for (int round = 0; round < rounds; ++round) {
    for (Kind& kind : kinds) {  // interleaved, so a change in the machine's load hits all alike
      double seconds = refusalSeconds(port, kind.user);
      if (seconds < 0) {
        std::fprintf(stderr, "ssh_login_timing: %s was not refused as expected\n", kind.what);
        return 1;
      }
      kind.times.push_back(seconds);
    }
  }
  std::printf("%d tries of each, seconds from the password to its refusal (min / median / max)\n",
              rounds);
  for (Kind& kind : kinds) {
    std::sort(kind.times.begin(), kind.times.end());
    std::printf("  %-30s %.3f / %.3f / %.3f\n", kind.what, kind.times.front(),
                kind.times[kind.times.size() / 2], kind.times.back());
  }
  return 0;
}
