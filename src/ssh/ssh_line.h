// A caller over SSH: one session channel with a pty and a shell as a line. Everything else
// a client may ask of the board (commands, subsystems such as sftp, forwarding of ports,
// agents or X11, a second channel) is refused: the board is never a way through.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "line/line.h"
#include "log/log_text.h"
#include "ssh/ssh_server.h"

namespace quorvex {

/// Who may in, and how long the way in may take.
struct SshLogin {
  /// True when user comes in without a password (SSH's "none" method).
  std::function<bool(const std::string& user)> withoutPassword;
  /// True when password is user's; each call is one of the caller's attempts.
  std::function<bool(const std::string& user, const std::string& password)> password;
  /// What the sysop should know of a refusal; never a user name or a password.
  CallerLog log;
  int attempts = 3;                             // authentication attempts before the hangup
  std::chrono::seconds setupTime{30};           // from the connection to the shell
  std::chrono::milliseconds writeStall{60000};  // as for every line
};

/// Owns the session: the connection is freed when the line goes.
class SshLine final : public Line {
 public:
  struct Impl;  // libssh's session and channel, kept out of this header
  /// The caller on impl's channel, with a pty and a shell (acceptSshCaller makes it).
  explicit SshLine(std::unique_ptr<Impl> impl);
  ~SshLine() override;
  SshLine(const SshLine&) = delete;
  SshLine& operator=(const SshLine&) = delete;

  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  WindowSize windowSize() override;
  bool hungUp() const override;
  /// Over a network a sequence's tail may lag its ESC by a packet or two.
  std::chrono::milliseconds sequenceTail() const override { return std::chrono::milliseconds(500); }

  /// The terminal type the pty request named.
  const std::string& terminalType() const;
  /// The user name the caller was let in as.
  const std::string& user() const;
  /// Ends the call: the channel's end, then the connection's.
  void close();

 private:
  std::unique_ptr<Impl> impl_;
};

/// Takes over socket fd (closed when done): the key exchange with server's key, the caller
/// let in by login, a session channel with a pty and a shell, all within login.setupTime;
/// nullptr when the caller went, was refused or never asked for a shell (why says which).
std::unique_ptr<SshLine> acceptSshCaller(const SshServer& server, int fd, const SshLogin& login,
                                         std::string& why);

/// Takes over socket fd of a caller who cannot be served: a session that shows text and
/// ends, all within within.
void turnAwaySshCaller(const SshServer& server, int fd, const std::string& text,
                       std::chrono::seconds within);

}  // namespace quorvex
