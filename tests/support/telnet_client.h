// A scripted telnet client for tests: answers or refuses the board's options as told, sends
// a window size and a terminal type, types keys, and reads what the board shows. Its IAC
// handling is its own, so the board's use of libtelnet is checked against something else.
#pragma once

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "support/loopback.h"

namespace quorvex::testing {

namespace telnet {
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr unsigned char kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
/// What the board offers a client at the opening, verb and option.
constexpr std::pair<unsigned char, unsigned char> kBoardOffers[] = {
    {kWill, kEcho}, {kWill, kSga}, {kDo, kSga},  {kWill, kBinary},
    {kDo, kBinary}, {kDo, kNaws},  {kDo, kTtype}};
}  // namespace telnet

/// How the client answers.
struct TelnetClientScript {
  std::set<unsigned char> refuse;  // options answered DONT/WONT instead of DO/WILL
  bool silent = false;             // answers nothing at all, like a raw TCP client
  int columns = 80, rows = 24;     // sent when the board asks for NAWS; 0 or less: never
  std::string terminalType = "xterm";
};

struct TelnetClient {
  /// Takes fd, a connected socket, and closes it when done.
  explicit TelnetClient(int fd, TelnetClientScript script = {}) : fd(fd), script(script) {}
  ~TelnetClient() { close(); }
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  /// Types keys as data (255 doubled); false when the board is gone.
  bool sendKeys(std::string_view keys);
  /// Sends bytes exactly as given, for framing the board must cope with.
  bool sendRaw(std::string_view bytes);
  /// Sends IAC SB NAWS with the size (255 doubled).
  bool sendWindowSize(int columns, int rows);

  /// Reads, answering negotiation, until text arrives after what earlier waits matched;
  /// false when bound passes or the board closes first.
  bool waitFor(std::string_view text, std::chrono::milliseconds bound = std::chrono::seconds(10));
  /// Reads until the board closes the connection; false when bound passes first.
  bool waitForClose(std::chrono::milliseconds bound = std::chrono::seconds(10));
  /// Reads what arrives within bound (at least one read when something is there); false
  /// once the board has closed.
  bool pump(std::chrono::milliseconds bound);
  /// True when the board sent verb option (e.g. kWill, kEcho).
  bool heard(unsigned char verb, unsigned char option) const {
    return commands.count(verb << 8 | option) > 0;
  }
  /// Closes the connection (a caller hanging up).
  void close();

  int fd;
  TelnetClientScript script;
  std::string data;     // data the board sent, framing removed
  std::string wire;     // every byte as it came
  size_t matched = 0;   // data before this was matched by an earlier waitFor
  bool closed = false;  // the board closed the connection

 private:
  void take(unsigned char byte);
  void negotiate(unsigned char verb, unsigned char option);
  void subnegotiation();

  enum class State { Data, Iac, Verb, Sb, SbIac } state = State::Data;
  unsigned char verb = 0;
  std::string sb;
  std::array<bool, 256> usOn{}, himOn{};
  std::set<int> commands;
};

}  // namespace quorvex::testing
