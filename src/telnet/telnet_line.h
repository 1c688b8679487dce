// A caller on a telnet connection: the socket line with the telnet protocol on it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "line/line.h"
#include "line/socket_line.h"
#include "telnet/telnet_codec.h"

namespace quorvex {

/// How long negotiate() waits for the client's answers by default.
constexpr std::chrono::milliseconds kNegotiationWait{500};

/// Does not own fd and leaves its file-status flags alone (a door's socket is the board's).
class TelnetLine final : public Line {
 public:
  explicit TelnetLine(int fd, TelnetMode mode = TelnetMode::Negotiate,
                      std::chrono::milliseconds stallLimit = kWriteStallLimit)
      : mode_(mode), socket_(fd, stallLimit), codec_(mode) {}

  /// Sends the offers, then reads answers until every offer is answered or wait has
  /// passed, so the window and terminal type are known before the module starts; keys
  /// typed meanwhile are kept for read(). Also turns on TCP_NODELAY: an echoed key must
  /// not wait for the caller's delayed ACK. Nothing in Inherited mode. False on a hangup.
  bool negotiate(std::chrono::milliseconds wait = kNegotiationWait);

  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  WindowSize windowSize() override { return codec_.windowSize(); }
  bool hungUp() const override { return socket_.hungUp(); }
  std::chrono::milliseconds sequenceTail() const override { return socket_.sequenceTail(); }
  bool hostEchoes() const override { return codec_.hostEchoes(); }

  /// Takes bytes the client sent before the line was made (read by someone else, such as
  /// the listener reading a balancer's header), as if they had just arrived.
  void receivedEarlier(std::string_view wire);
  /// True when BINARY was agreed in both directions: a transfer need not escape controls.
  bool binaryBothWays() const { return codec_.sendsBinary() && codec_.receivesBinary(); }
  /// The client's terminal type, "" when it gave none.
  const std::string& terminalType() const { return codec_.terminalType(); }
  /// Why the line was ended from our side (a telnet protocol fault), "" otherwise.
  const std::string& fault() const { return codec_.fault(); }

 private:
  /// Reads once from the socket, answers negotiation, keeps data in pending.
  ReadStatus pump(Deadline deadline);

  TelnetMode mode_;
  SocketLine socket_;
  TelnetCodec codec_;
  std::string pending_;  // data decoded but not yet read
  std::string early_;    // wire bytes received before the line was made, not yet decoded
};

}  // namespace quorvex
