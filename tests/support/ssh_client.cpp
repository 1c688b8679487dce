#include "support/ssh_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "transfer/child_process.h"

namespace quorvex::testing {
namespace {

constexpr char kPath[] = "/usr/bin:/bin";

}  // namespace

bool sshClientAvailable() {
  return findProgram({"ssh"}, kPath) && findProgram({"sftp"}, kPath) &&
         findProgram({"ssh-agent"}, kPath) && findProgram({"sshpass"}, kPath);
}

std::vector<std::string> sshTestOptions(const std::string& home) {
  // ssh finds ~/.ssh by the password database, not HOME: every file it would use there is
  // named elsewhere.
  return {"-F", "/dev/null",
          "-o", "UserKnownHostsFile=" + home + "/known_hosts",
          "-o", "StrictHostKeyChecking=no",
          "-o", "GlobalKnownHostsFile=/dev/null",
          "-o", "PubkeyAuthentication=no",
          "-o", "IdentityFile=" + home + "/no_key"};
}

std::vector<std::string> sshTestEnvironment(const std::string& home,
                                            const std::optional<std::string>& password) {
  std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + home, "LANG=C.UTF-8",
                                       "TERM=xterm"};
  if (password) {
    // ssh asks this program at every password prompt, however many it makes.
    std::string askpass = home + "/askpass";
    // The script prints a variable rather than holding the password, so quotes or dollar signs in
    // a password need no escaping. The temporary stream closes the file at the end of this
    // statement, before ssh could run it.
    std::ofstream(askpass) << "#!/bin/sh\nprintf '%s\\n' \"$QUORVEX_TEST_PASSWORD\"\n";
    chmod(askpass.c_str(), 0700);
    environment.push_back("SSH_ASKPASS=" + askpass);
    environment.push_back("SSH_ASKPASS_REQUIRE=force");
    environment.push_back("QUORVEX_TEST_PASSWORD=" + *password);
  }
  return environment;
}

SshClient::SshClient(int port, const std::string& user, std::optional<std::string> password,
                     std::vector<std::string> extra, std::vector<std::string> command,
                     const std::vector<std::string>& environment) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  fd = pair[0];
  ChildCommand child;
  child.argv.push_back(findProgram({"ssh"}, kPath).value_or("/usr/bin/ssh"));
  for (const char* option : {"-tt", "-e", "none", "-p"}) child.argv.push_back(option);
  child.argv.push_back(std::to_string(port));
  for (std::string& option : sshTestOptions(home.path)) child.argv.push_back(option);
  child.argv.insert(child.argv.end(), extra.begin(), extra.end());
  child.argv.push_back(user + "@127.0.0.1");
  child.argv.insert(child.argv.end(), command.begin(), command.end());
  child.environment = sshTestEnvironment(home.path, password);
  child.environment.insert(child.environment.end(), environment.begin(), environment.end());
  child.input = child.output = pair[1];
  std::string errorsPath = home.slash() + "errors";
  FILE* errorsFile = std::fopen(errorsPath.c_str(), "w");
  child.errors = errorsFile ? fileno(errorsFile) : -1;
  pid = spawnChild(child).pid;  // -1 when it cannot start: nothing is ever killed then
  if (errorsFile) std::fclose(errorsFile);
  close(pair[1]);
}

SshClient::~SshClient() {
  hangUp();
  if (fd >= 0) close(fd);
}

bool SshClient::sendKeys(std::string_view keys) {
  return !closed &&
         ::send(fd, keys.data(), keys.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(keys.size());
}

bool SshClient::pump(std::chrono::milliseconds bound) {
  if (closed) return false;
  pollfd readable{fd, POLLIN, 0};
  // Silence within bound still gives true; false is kept for a closed terminal.
  if (poll(&readable, 1, static_cast<int>(bound.count())) <= 0) return true;
  char buffer[8192];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got <= 0) {
    closed = true;
    return false;
  }
  data.append(buffer, static_cast<size_t>(got));
  return true;
}

bool SshClient::waitFor(std::string_view text, std::chrono::milliseconds bound) {
  auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    size_t at = data.find(text, matched);
    if (at != std::string::npos) {
      // Moving past the match makes equal texts count once each: with "login: login: " in data, a
      // first wait for "login: " sets matched to 7 and a second sets it to 14.
      matched = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= until || !pump(std::chrono::milliseconds(20))) {
      at = data.find(text, matched);
      if (at == std::string::npos) return false;
      matched = at + text.size();
      return true;
    }
  }
}

std::optional<int> SshClient::waitForExit(std::chrono::milliseconds bound) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (pid > 0) {
    if (std::optional<int> status = reapIfEnded(pid)) {
      pid = -1;
      // Death by a signal is reported as a shell does, so SIGTERM (15) gives 143.
      return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    // Output is drained during the wait, since a child blocked on a full socket would never exit.
    // Once closed, pump returns at once and the sleep keeps the loop from spinning.
    if (!pump(std::chrono::milliseconds(20))) usleep(20000);
  }
  return std::nullopt;
}

std::string SshClient::errors() const {
  return readWholeFile(home.slash() + "errors");
}

void SshClient::hangUp() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    // Allows up to 200 waits of 10 ms, about two seconds, for ssh to end on SIGTERM.
    for (int wait = 0; wait < 200 && !reapIfEnded(pid); ++wait) usleep(10000);
    if (kill(pid, 0) == 0) killAndReap(pid);
    pid = -1;
  }
}

}  // namespace quorvex::testing
