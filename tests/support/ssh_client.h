// OpenSSH's ssh client calling the board, for tests: its terminal is a socket the test reads
// and types into, its password comes from an SSH_ASKPASS program, and everything it keeps (known
// hosts, keys it might look for) lives in a temporary home, never the user's ~/.ssh.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace quorvex::testing {

/// True when ssh, sftp, ssh-agent and sshpass are all installed.
bool sshClientAvailable();

/// The options every test call uses: no configuration file, no known hosts but the temporary
/// ones, passwords only.
std::vector<std::string> sshTestOptions(const std::string& home);

/// The environment of a test's ssh: home as HOME, a UTF-8 locale, and with a password an
/// SSH_ASKPASS program in home that answers it.
std::vector<std::string> sshTestEnvironment(const std::string& home,
                                            const std::optional<std::string>& password);

struct SshClient {
  /// Starts `ssh -tt -e none` to user@127.0.0.1:port (answering its password prompts with
  /// password) with extra options before the destination and command after it, and more
  /// variables in its environment.
  SshClient(int port, const std::string& user, std::optional<std::string> password,
            std::vector<std::string> extra = {}, std::vector<std::string> command = {},
            const std::vector<std::string>& environment = {});
  ~SshClient();
  SshClient(const SshClient&) = delete;
  SshClient& operator=(const SshClient&) = delete;

  /// Types keys; false when the client is gone.
  bool sendKeys(std::string_view keys);
  /// Sends bytes as they are (a terminal's program passing on a receiver's bytes).
  bool sendRaw(std::string_view bytes) { return sendKeys(bytes); }
  /// Reads until text arrives after what earlier waits matched; false past bound or when the
  /// client ends first.
  bool waitFor(std::string_view text, std::chrono::milliseconds bound = std::chrono::seconds(10));
  /// Reads what arrives within bound; false once the client's terminal has closed.
  bool pump(std::chrono::milliseconds bound);
  /// Waits for the client to end; its exit status, or nothing past bound.
  std::optional<int> waitForExit(std::chrono::milliseconds bound = std::chrono::seconds(20));
  /// What the client wrote to its standard error.
  std::string errors() const;
  /// Hangs up: the client is killed.
  void hangUp();

  TempDir home;
  int fd = -1;  // the client's terminal, our end
  pid_t pid = -1;
  std::string data;
  size_t matched = 0;
  bool closed = false;
};

}  // namespace quorvex::testing
