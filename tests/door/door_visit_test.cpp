// Whole visits of quorvex run as a door: a board of the test's own writes the drop file,
// hands over the caller's line and plays the caller at its far end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "caller/line_caller.h"
#include "door/door_process.h"
#include "door/drop_file_fixtures.h"
#include "line/raw_terminal.h"
#include "support/pseudo_terminal.h"
#include "support/telnet_client.h"
#include "transfer/zmodem_receiver.h"

namespace quorvex {
namespace {

using namespace testing;

// An array rather than a pointer, so sizeof kKeys - 1 gives the five bytes to send without the
// terminating zero.
constexpr char kKeys[] = "2\r\rQ\r";  // bulletin 2, Enter after it, then quit
// Byte 255 is telnet's IAC, which a telnet stream must double to carry as data. Neither this text
// nor the doubled one contains the other, so finding one of them tells whether the door framed its
// output.
constexpr char kTide[] = "Tide table \xff high water";
constexpr char kDoubledTide[] = "Tide table \xff\xff high water";

bool has(const std::vector<std::string>& trace, const std::string& line) {
  return std::find(trace.begin(), trace.end(), line) != trace.end();
}

/// The bulletins the module listed as updated, as the trace shows them, colours left out.
std::string updatedList(const std::vector<std::string>& trace) {
  // Starts at the entry holding the heading and gathers the writes that follow it, up to the end
  // of that screen line. A trace without the heading gives an empty list, which differs from the
  // module's own "None.".
  auto at = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("Bulletins updated: ") != std::string::npos;
  });
  std::string list;
  if (at == trace.end()) return list;
  for (++at; at < trace.end() && at->starts_with("write \"") && *at != "write \"\\x0a\""; ++at) {
    // Drops the seven characters of the opening write and quote, and the closing quote: for the
    // 12-character entry write "1, 2" this takes 4 characters from position 7, giving 1, 2.
    list += at->substr(7, at->size() - 8);
  }
  // A newline can also come in the same write as text, which the loop does not stop at. Without
  // one, find gives npos and the whole list stays.
  list = list.substr(0, list.find("\\x0a"));
  // The trace spells control bytes out, so the pattern matches a backslash followed by x1b, not a
  // real escape byte.
  return std::regex_replace(list, std::regex(R"(\\x1b\[[0-9;]*m)"), "");
}

/// Checks the trace of a visit that read bulletin 2 and quit.
void expectWholeVisit(const DoorBoard& board, const std::string& updated) {
  std::vector<std::string> trace = board.trace();
  // Guards trace.back() below. A fatal assertion leaves only this helper, so the calling test goes
  // on to its next line.
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(has(trace, "menu 5 \"BLTMENU\""));
  EXPECT_TRUE(has(trace, "readLine 4 0x80 \"2\""));
  EXPECT_TRUE(has(trace, "menu 5 \"BLT-2\""));
  EXPECT_EQ(updatedList(trace), updated);
  // A visit the caller ends by quitting closes the trace with "return"; one the board ends by a
  // signal closes it with "hangup".
  EXPECT_EQ(trace.back(), "return");
}

// Owns both ends of a pipe, with -1 for an end that is closed or was never made. Close-on-exec
// keeps the test's own ends out of the door, where a stray copy of a write end would hold off the
// reader's end of file.
struct Pipe {
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int end) {
    if (fds[end] >= 0) close(fds[end]);
    // Forgetting the number makes a second call harmless; otherwise the destructor could close an
    // unrelated descriptor that had since been given the same number.
    fds[end] = -1;
  }
  int fds[2];
};

/// A whole visit (kKeys) over stdio pipes, module option -N; the exit status.
int stdioVisit(const DoorBoard& board, const std::string& dropFile,
               std::vector<std::string> options, std::string& received, std::string& errors) {
  Pipe keys, screen;
  // Added last, so that a case's own options stay ahead of the "--" and reach quorvex rather than
  // the module.
  options.insert(options.end(), {"--", "-N"});
  DoorProcess door(board.arguments(dropFile, options), keys.fds[0], screen.fds[1]);
  // The test gives up its copies of the door's ends. While it held screen's write end, reading the
  // screen would never come to an end of file.
  keys.closeEnd(0);
  screen.closeEnd(1);
  // Five bytes fit in the pipe's buffer, so all keys can be sent before any output is read. The
  // early return leaves received and errors as the caller passed them.
  if (write(keys.fds[1], kKeys, sizeof kKeys - 1) != ssize_t(sizeof kKeys - 1)) return -1;
  // Reads the screen while waiting, so a full pipe cannot stall the door. The write end of keys
  // stays open meanwhile: the door has to end on its Q, not on an end of input.
  int status = door.finish(screen.fds[0]);
  received = door.received;
  errors = door.errors();
  return status;
}

TEST(DoorVisit, Door32SysSocketIsTelnetFramedAndLeftToTheBoard) {
  DoorBoard board;
  LoopbackPair pair;
  // The flags are kept for comparison after the visit. Non-blocking mode is set on purpose, as a
  // door that changed it and did not put it back would be noticed.
  int flags = fcntl(pair.board, F_GETFL);
  ASSERT_EQ(fcntl(pair.board, F_SETFL, flags | O_NONBLOCK), 0);
  std::string dropFile =
      board.dir.write("node1/DOOR32.SYS", joined(with(door32Sys(), 2, std::to_string(pair.board))));
  TelnetClient caller(pair.take());
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  DoorProcess door(board.arguments(board.dir.slash() + "node1"), devNull, devNull, pair.board);
  close(devNull);

  ASSERT_TRUE(caller.waitFor("uit: ")) << door.errors();
  // A telnet command the board let through is no key.
  ASSERT_TRUE(
      caller.sendRaw("\xff\xf1"
                     "2\r"));
  ASSERT_TRUE(caller.waitFor("high water"));
  ASSERT_TRUE(caller.sendKeys("\r"));
  ASSERT_TRUE(caller.waitFor("uit: "));
  ASSERT_TRUE(caller.sendKeys("Q\r"));
  EXPECT_EQ(door.finish(), 0) << door.errors();
  EXPECT_EQ(door.errors(), "");

  // wire holds the bytes as they travelled and data what is left after telnet decoding, so the
  // same line is looked for doubled in one and single in the other.
  EXPECT_NE(caller.wire.find(kDoubledTide), std::string::npos);
  EXPECT_NE(caller.data.find(kTide), std::string::npos);
  EXPECT_FALSE(caller.heard(telnet::kWill, telnet::kEcho)) << "the board negotiated already";
  // Status flags belong to the open socket, not to one descriptor, so a change made by the door in
  // its own process would show here.
  expectWholeVisit(board, "1, 2");
  // The board's socket is as the board set it, and still carries its caller.
  EXPECT_EQ(fcntl(pair.board, F_GETFL), flags | O_NONBLOCK);
  // The door closing its own copy leaves the connection up, but a shutdown by the door would have
  // ended it for the board too; this write and the caller's wait would then fail.
  ASSERT_EQ(write(pair.board, "back at the board", 17), 17);
  EXPECT_TRUE(caller.waitFor("back at the board"));
}

TEST(DoorVisit, ABoardEndingItsDoorGetsACleanEnd) {
  // Each signal gets a board, a socket pair and a door of its own, so the second round cannot pass
  // on the first one's trace.
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    DoorBoard board;
    LoopbackPair pair;
    std::string dropFile =
        board.dir.write("DOOR32.SYS", joined(with(door32Sys(), 2, std::to_string(pair.board))));
    TelnetClient caller(pair.take());
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    DoorProcess door(board.arguments(dropFile), devNull, devNull, pair.board);
    close(devNull);
    // Waiting for the prompt makes the signal land in the middle of a visit, not during start-up.
    ASSERT_TRUE(caller.waitFor("uit: ")) << door.errors();
    kill(door.pid, signalNumber);
    // The signal must not kill the door outright: it says goodbye to the caller, records the
    // hangup and exits with status 0.
    EXPECT_EQ(door.finish(), 0) << door.errors();
    EXPECT_TRUE(caller.waitFor(kGoingDown));
    ASSERT_FALSE(board.trace().empty());
    EXPECT_EQ(board.trace().back(), "hangup");
  }
}

// One visit over pipes: the drop file to write, the extra options, and what must then show in the
// trace and on the caller's screen.
struct StdioCase {
  const char* name;
  std::string dropName;
  Lines dropLines;
  std::vector<std::string> options;
  std::string updated;  // the bulletins listed as new
  bool doubled255;      // 255 goes out as IAC IAC
  bool utf8;            // the menu's box drawing arrives as UTF-8
  bool warnedOfTime;    // the caller is told one minute is left
};

TEST(DoorVisit, StdioCallersOfEveryDropFile) {
  // The updated lists follow from the dates. DOOR.SYS gives 03/14/24 as the last call, so bulletin
  // 1 from 2020 is old and only 2 is listed; the DORINFO1.DEF and DOOR32.SYS fixtures carry no
  // such date, so both are.
  const StdioCase cases[] = {
      {"DOOR.SYS, one minute left, last called in 2024",
       "DOOR.SYS",
       with(with(doorSys(), 19, "1"), 20, "GR"),
       {},
       "2",
       false,
       false,
       true},
      {"DOOR.SYS with the board's telnet stream",
       "DOOR.SYS",
       doorSys(),
       {"--stdio-telnet"},
       "2",
       true,
       false,
       false},
      {"DORINFO1.DEF picked by node, in UTF-8",
       "DORINFO1.DEF",
       dorInfo(),
       {"--node", "1", "--charset", "utf8"},
       "1, 2",
       false,
       true,
       false},
      {"DOOR32.SYS of a serial caller, forced to stdio",
       "DOOR32.SYS",
       with(door32Sys(), 1, "1"),
       {"--stdio"},
       "1, 2",
       false,
       false,
       false},
  };
  for (const StdioCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorBoard board;
    board.dir.write("node/" + c.dropName, joined(c.dropLines));
    // Lies in the folder in every case, so the visit must pass it over both for node 1's
    // DORINFO1.DEF and for a DOOR.SYS or DOOR32.SYS beside it.
    board.dir.write("node/DORINFO2.DEF", joined(with(dorInfo(), 4, "COM0")));  // another node's
    std::string seen, errors;
    // The door is given the folder, not the file, and has to find the drop file there itself.
    EXPECT_EQ(stdioVisit(board, board.dir.slash() + "node", c.options, seen, errors), 0) << errors;
    EXPECT_EQ(errors, "");
    expectWholeVisit(board, c.updated);

    // In code page 437 byte 255 is the no-break space, hence U+00A0 for a UTF-8 caller. No case
    // sets both flags, so their order here does not matter.
    const char* tide = c.doubled255 ? kDoubledTide : c.utf8 ? "Tide table \u00a0 high" : kTide;
    EXPECT_NE(seen.find(tide), std::string::npos) << seen;
    // The bytes C9 CD BB are the box corners and bar U+2554 U+2550 U+2557 in code page 437.
    // Comparing with c.utf8 checks both ways: one form must be there and the other must not.
    EXPECT_EQ(seen.find("\xc9\xcd\xbb") == std::string::npos, c.utf8) << seen;
    EXPECT_EQ(seen.find("\u2554\u2550\u2557") != std::string::npos, c.utf8) << seen;
    EXPECT_EQ(seen.find(kTimeWarning) != std::string::npos, c.warnedOfTime) << seen;
    // With one minute left the caller is warned, yet the short visit still finishes before the
    // time runs out.
    EXPECT_EQ(seen.find(kTimeUp), std::string::npos) << seen;
  }
}

TEST(DoorVisit, TheSecondVisitToABoardSeesTheFirstAsThePreviousCall) {
  DoorBoard board;
  std::string dropFile = board.dir.write("DOOR.SYS", joined(doorSys()));  // last called 2024
  std::string users = board.dir.slash() + "users.db";
  // The rows run in order against one users.db, and later rows rely on what earlier ones stored,
  // so they cannot be reordered freely. In the second, the previous call is moments old while
  // bulletin 2 is three minutes old, so nothing is new.
  struct Visit {
    const char* name;
    std::vector<std::string> options;
    std::string updated;
    std::string error = "";
  } visits[] = {
      {"first: the drop file's date", {"--users", users}, "2"},
      {"second: the first visit", {"--users", users}, "None."},
      {"another board's first", {"--users", users, "--board-name", "Lighthouse"}, "2"},
      {"no store", {}, "2"},
      {"a store that cannot be opened still gives the visit",
       {"--users", board.dir.slash() + "missing/users.db"},
       "2",
       "quorvex: the user base is not reachable: "},
  };
  for (const Visit& v : visits) {
    SCOPED_TRACE(v.name);
    std::string seen, errors;
    EXPECT_EQ(stdioVisit(board, dropFile, v.options, seen, errors), 0) << errors;
    // Searching backwards from position 0 tests for a prefix. An empty error is a prefix of any
    // text, so the newline count below is what catches a stray message line.
    EXPECT_EQ(errors.rfind(v.error, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), v.error.empty() ? 0 : 1) << errors;
    EXPECT_EQ(updatedList(board.trace()), v.updated);
    EXPECT_EQ(board.trace().back(), "return");
  }
}

/// A loopback port the test listens on, as a board that waits for its door does; or, not
/// listening, one where a connection is refused.
struct BoardPort {
  explicit BoardPort(bool listening = true) {
    int port = 0;
    // The refusing kind still binds its port and holds it for the object's life, so no other
    // program can start listening there and accept the door's call.
    fd = bindLoopback(port, listening ? 1 : 0);
    if (fd >= 0) where = "127.0.0.1:" + std::to_string(port);
  }
  ~BoardPort() {
    if (fd >= 0) close(fd);
  }
  /// The door's connection, or -1 when none came within the bound.
  int accepted() const {
    pollfd waiting{fd, POLLIN, 0};
    // The wait is 10000 milliseconds, the same as kDoorBound, so a door that never dials fails the
    // test instead of hanging it in accept4.
    if (poll(&waiting, 1, 10000) != 1) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd;
  std::string where;  // "127.0.0.1:PORT", empty when the system would not make one
};

TEST(DoorVisit, ConnectDialsBackToTheBoardAndSendsRawBytes) {
  DoorBoard board;
  BoardPort port;
  ASSERT_FALSE(port.where.empty());
  std::string dropFile = board.dir.write("DOOR.SYS", joined(with(doorSys(), 20, "GR")));

  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  DoorProcess door(board.arguments(dropFile, {"--connect", port.where}), devNull, devNull);
  close(devNull);
  int caller = port.accepted();
  ASSERT_GE(caller, 0) << door.errors();
  // The keys go out at once, before any prompt is seen; the connection holds them until the door
  // reads.
  ASSERT_EQ(write(caller, kKeys, sizeof kKeys - 1), ssize_t(sizeof kKeys - 1));
  EXPECT_EQ(door.finish(caller), 0) << door.errors();
  close(caller);

  expectWholeVisit(board, "2");
  EXPECT_NE(door.received.find(kTide), std::string::npos) << door.received;
  EXPECT_EQ(door.received.find(kDoubledTide), std::string::npos) << "the board frames, not us";
}

/// Reads from fd until text has come; false past the bound or at the end.
bool readUntil(int fd, std::string_view text, std::string& received) {
  auto until = std::chrono::steady_clock::now() + kDoorBound;
  // The whole of received is searched each time, so text split between two reads is still found,
  // and text already there from an earlier call returns at once.
  while (received.find(text) == std::string::npos) {
    pollfd readable{fd, POLLIN, 0};
    // Polling in steps of 100 milliseconds brings the deadline up for a check even when the line
    // stays silent.
    if (std::chrono::steady_clock::now() > until || poll(&readable, 1, 100) < 0) return false;
    if (readable.revents == 0) continue;
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    received.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

TEST(DoorVisit, ADownloadGoesByZmodemOverTheCallersLine) {
  DoorBoard board;
  BoardPort port;
  ASSERT_FALSE(port.where.empty());
  std::string dropFile = board.dir.write("DOOR.SYS", joined(with(doorSys(), 20, "GR")));
  std::string inbox = board.dir.slash() + "inbox";
  // Makes the inbox folder exist before the receiver is pointed at it.
  board.dir.write("inbox/.keep", "");
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  DoorProcess door(board.arguments(dropFile, {"--connect", port.where}), devNull, devNull);
  close(devNull);
  int caller = port.accepted();
  ASSERT_GE(caller, 0) << door.errors();
  std::string seen;
  ASSERT_EQ(write(caller, "D\r2\r", 4), 4);
  ASSERT_TRUE(readUntil(caller, "Download which one?", seen)) << seen;
  // The answer waits for the question, unlike the keys above, which are sent together in one
  // write.
  ASSERT_EQ(write(caller, "A", 1), 1);
  const std::string sent = readWholeFile(board.display + "BLT-2.ANS");
  const std::string arrived = inbox + "/BLT-2.ANS";
  {
    // From here the receiver alone reads the line; a read by the test would take bytes out of the
    // transfer.
    testing::ZmodemReceiver receiver(caller, inbox);  // the caller's terminal takes over
    ASSERT_EQ(receiver.error, "");
    auto until = std::chrono::steady_clock::now() + kDoorBound;
    // The door logs the download once sz has ended and the receiver's last words are in.
    while (door.errors().find(" result ") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      usleep(10000);
    }
    EXPECT_TRUE(receiver.finish());
  }  // and hangs up
  EXPECT_EQ(readWholeFile(arrived), sent);
  // No Q was sent: the receiver going away hangs up the line, and the door must still end with
  // status 0.
  EXPECT_EQ(door.finish(), 0);
  EXPECT_TRUE(has(board.trace(), "menu 32 \"/F=" + board.display + "BLT-2.ANS\""));
  std::string errors = door.errors();
  EXPECT_NE(errors.find("quorvex: node 3 - download handle "), std::string::npos) << errors;
  EXPECT_NE(errors.find(" result sent"), std::string::npos) << errors;
}

TEST(DoorVisit, ConnectToNoBoardIsAClearFailure) {
  DoorBoard board;
  BoardPort held(false);  // a port held by a socket that does not listen
  ASSERT_FALSE(held.where.empty());
  const std::string& where = held.where;
  std::string dropFile = board.dir.write("DOOR.SYS", joined(doorSys()));
  std::string out, err;
  // A board that cannot be reached gives status 1, while a broken drop file gives 2. The system's
  // reason after the last colon is left unchecked.
  EXPECT_EQ(runQuorvex(board.arguments(dropFile, {"--connect", where}), out, err), 1);
  EXPECT_NE(err.find("quorvex: --connect: cannot connect to " + where + ": "), std::string::npos)
      << err;
  EXPECT_EQ(out, "");
}

TEST(DoorVisit, LocalCallerIsAtTheControllingTerminal) {
  DoorBoard board;
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  // In raw mode the terminal neither echoes the typed keys into the output nor turns their
  // carriage returns into newlines.
  terminal.makeRaw();
  std::string dropFile =
      board.dir.write("DOOR.SYS", joined(with(with(doorSys(), 1, "COM0"), 20, "GR")));
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  DoorProcess door(board.arguments(dropFile), devNull, devNull, -1, terminal.slave);
  close(devNull);
  // Leaves the door as the holder of the slave side, so reading the master can come to an end once
  // the door is gone.
  terminal.closeSlave();
  terminal.type(kKeys);
  EXPECT_EQ(door.finish(terminal.master), 0) << door.errors();
  EXPECT_EQ(door.errors(), "");

  expectWholeVisit(board, "2");
  // The sysop's console reads UTF-8, as the terminal form gives it.
  EXPECT_NE(door.received.find("Tide table \u00a0 high water"), std::string::npos) << door.received;
  EXPECT_EQ(door.received.find(kTide), std::string::npos) << door.received;
  // The reset has to be the last thing written but for a line end, so the sysop's shell gets back
  // a terminal without leftover colours or modes.
  EXPECT_TRUE(door.received.ends_with(std::string(kTerminalReset) + "\r\n")) << door.received;
}

struct BrokenCase {
  const char* name;
  std::string fileName;
  std::string content;
  std::string message;  // what standard error says after "quorvex: " and the path
};

TEST(DoorVisit, ABrokenDropFileEndsWithOneMessageAndNothingSent) {
  LoopbackPair pair;
  std::string handle = std::to_string(pair.board);
  // The binary case gives its length, 9, since a plain literal would end at the first zero byte.
  // Its text is split after \x7f because the E that follows would be read as another hex digit.
  const BrokenCase cases[] = {
      {"binary", "DOOR.SYS",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0",
                   9),
       ":1: "},
      {"empty", "DOOR32.SYS", "", ":1: "},
      {"handle that is no socket", "DOOR32.SYS", joined(with(door32Sys(), 2, "0")),
       ":2: descriptor 0 is no socket"},
      {"handle the board did not pass", "DOOR32.SYS", joined(with(door32Sys(), 2, "900")),
       ":2: descriptor 900 is not open in this process"},
      {"a directory without one", "", "", ": no drop file here"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorBoard board;
    // An empty fileName stands for a folder without a drop file; the README written next makes
    // that folder exist.
    std::string path =
        c.fileName.empty() ? board.dir.slash() + "node" : board.dir.write(c.fileName, c.content);
    if (c.fileName.empty()) board.dir.write("node/README", "not a drop file");
    Pipe keys, screen;
    DoorProcess door(board.arguments(path), keys.fds[0], screen.fds[1], pair.board);
    keys.closeEnd(0);
    screen.closeEnd(1);
    EXPECT_EQ(door.finish(screen.fds[0]), 2);
    std::string errors = door.errors();
    EXPECT_EQ(errors.rfind("quorvex: " + path + c.message, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.find(kPassword), std::string::npos);
    EXPECT_EQ(door.received, "");
    EXPECT_TRUE(board.trace().empty());
  }
  // Nothing reached the caller on the board's socket either.
  pollfd readable{pair.caller, POLLIN, 0};
  // All doors have ended by now, so anything they sent would already be waiting and no time is
  // allowed. The pair is shared by the cases, so this one look covers them all.
  EXPECT_EQ(poll(&readable, 1, 0), 0);
}

}  // namespace
}  // namespace quorvex
