// A bare SSH client of the tests' own, for what OpenSSH's client never sends: requests that ask
// for an answer where ssh asks for none. One key exchange (curve25519-sha256, ssh-ed25519 not
// checked, aes128-ctr, hmac-sha2-256, no compression), the "none" login, one session channel.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvex::testing {

/// A number and a string as they go on the wire, for a request's fields.
std::string sshNumber(uint32_t value);
std::string sshString(const std::string& text);

class RawSshClient {
 public:
  /// Connects to 127.0.0.1:port, exchanges keys and logs in as user without a password;
  /// ready() says whether all of it worked (why() says where it stopped).
  RawSshClient(int port, const std::string& user);
  ~RawSshClient();
  RawSshClient(const RawSshClient&) = delete;
  RawSshClient& operator=(const RawSshClient&) = delete;

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

  /// Opens a session channel; false when the board refuses it.
  bool openSession();
  /// Sends a channel request named type (with extra, its fields after want-reply, as they go
  /// on the wire) asking for an answer: true for success, false for failure, nothing when no
  /// answer came.
  std::optional<bool> channelRequest(const std::string& type, const std::string& extra = "");

 private:
  bool exchangeKeys();
  bool logIn(const std::string& user);
  bool sendPacket(const std::string& payload);
  /// The next packet's payload that is not an ignore, debug, window or data message.
  std::optional<std::string> readPacket();
  bool readBytes(std::string& into, size_t count);

  int fd_ = -1;
  bool ready_ = false;
  std::string why_;
  std::string serverVersion_;
  struct Keys;
  std::unique_ptr<Keys> keys_;  // the directions' ciphers and MAC keys, once in use
  uint32_t sentSequence_ = 0;
  uint32_t readSequence_ = 0;
  uint32_t serverChannel_ = 0;
  std::string buffered_;
};

}  // namespace quorvex::testing
