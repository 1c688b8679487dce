// The telnet protocol between the board and one caller, bytes in and bytes out: option
// negotiation and IAC framing by libtelnet, no sockets.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "line/line.h"

struct telnet_t;
union telnet_event_t;

namespace quorvex {

enum class TelnetMode {
  Negotiate,  // our own connection: we offer the options we want and answer the client's
  Inherited,  // a board's connection handed to us: it negotiated, we only frame the bytes
};

/// The longest terminal type kept; longer names are cut (the usual limit is 40).
constexpr size_t kTerminalTypeLimit = 40;

class TelnetCodec {
 public:
  explicit TelnetCodec(TelnetMode mode = TelnetMode::Negotiate);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  /// Queues the opening offers: WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD, WILL and DO
  /// BINARY, DO NAWS, DO TERMINAL-TYPE. Nothing in Inherited mode.
  void offer();
  /// The caller's data bytes among wire bytes; negotiation replies are queued.
  std::string decode(std::string_view wire);
  /// Wire bytes for data: whatever is queued first, then data with 255 doubled and, unless
  /// we send binary, a bare CR as CR NUL.
  std::string encode(std::string_view data);
  /// The queued negotiation bytes, taken.
  std::string takeQueued();

  /// True when the client let us echo (it agreed to WILL ECHO), so it does not echo itself.
  bool hostEchoes() const { return mode_ == TelnetMode::Inherited || echoing_; }
  /// True when the client agreed to receive binary from us.
  bool sendsBinary() const { return binaryOut_; }
  /// True when the client sends binary to us.
  bool receivesBinary() const { return binaryIn_; }
  /// The client's window from NAWS; 80x24 without one, or when it says 0 or 1 either way.
  WindowSize windowSize() const;
  /// The client's terminal type (printable ASCII, at most kTerminalTypeLimit), "" if none.
  const std::string& terminalType() const { return type_; }
  /// True when every offer has been answered, and the window and terminal type arrived
  /// where the client agreed to send them.
  bool settled() const;
  /// Why the connection cannot go on (a protocol error libtelnet cannot recover from, or a
  /// compressed stream we never offered); "" while all is well.
  const std::string& fault() const { return failure_; }

 private:
  struct Answers {
    bool echo = false, sgaOut = false, sgaIn = false, binaryOut = false, binaryIn = false;
    bool naws = false, ttype = false;
  };
  static void onEvent(telnet_t*, telnet_event_t* event, void* self);
  static void onObserved(telnet_t*, telnet_event_t* event, void* self);
  void handle(telnet_event_t& event);
  void observe(telnet_event_t& event);
  void takeData(std::string_view bytes);
  void takeTerminalType(const char* name);

  struct Free {
    void operator()(telnet_t* telnet) const;
  };

  TelnetMode mode_;
  std::unique_ptr<telnet_t, Free> telnet_;
  // Parses the same bytes without answering: libtelnet reports a refusal of our own
  // offer to nobody, and the wait for answers must know the client has spoken.
  std::unique_ptr<telnet_t, Free> observer_;
  Answers answered_;
  std::string queued_;
  std::string* decoded_ = nullptr;  // where data goes during decode
  bool echoing_ = false;
  bool binaryOut_ = false;
  bool binaryIn_ = false;
  bool nawsAgreed_ = false;
  bool ttypeAgreed_ = false;
  bool ttypeAsked_ = false;
  bool nawsSeen_ = false;
  bool ttypeSeen_ = false;
  int columns_ = 0;
  int rows_ = 0;
  std::string type_;
  bool crBefore_ = false;          // the last data byte was a CR (a NUL after it is dropped)
  bool skippingOverflow_ = false;  // inside a subnegotiation too long to keep
  std::string failure_;
};

}  // namespace quorvex
