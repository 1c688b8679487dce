// The telnet listener with callers of our own scripted client: nodes, limits, idle callers,
// hangups, colour detection, line ends and shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "caller/line_caller.h"
#include "listener/node_table.h"
#include "listener_fixture.h"

namespace quorvex {
namespace {

using namespace testing;

constexpr char kMenuPrompt[] = "Bulletin number, ";

bool traceHas(const std::vector<std::string>& trace, const std::string& line) {
  return std::find(trace.begin(), trace.end(), line) != trace.end();
}

TEST(Listener, AVisitOverTelnetEndsWithTheBoardClosing) {
  RunningListener listener;
  ASSERT_GT(listener.port, 0) << listener.log();
  auto caller = listener.call();
  ASSERT_TRUE(answerColour(*caller));
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  caller->sendKeys("q\r");
  ASSERT_TRUE(caller->waitForClose());
  ASSERT_TRUE(listener.nodeCount(0));
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("node 1") != std::string::npos &&
           listener.log().find("s quit") != std::string::npos;
  })) << listener.log();
  EXPECT_EQ(listener.trace(1).back(), "return");
}

TEST(Listener, CallersPastTheLimitsAreTurnedAway) {
  RunningListener listener({"--max-nodes", "2", "--max-per-address", "1"});
  auto first = listener.call();
  ASSERT_TRUE(first->waitFor("\x1b[6n"));
  // A second caller from the same address: the address holds its share.
  auto second = listener.call();
  ASSERT_TRUE(second->waitFor(kAddressBusy));
  EXPECT_TRUE(second->waitForClose());
  EXPECT_TRUE(eventually([&] { return listener.log().find(" busy") != std::string::npos; }));
}

TEST(Listener, AFullBoardIsBusy) {
  RunningListener listener({"--max-nodes", "1"});
  auto first = listener.call();
  ASSERT_TRUE(first->waitFor("\x1b[6n"));
  auto second = listener.call();
  ASSERT_TRUE(second->waitFor(kAllLinesBusy));
  EXPECT_TRUE(second->waitForClose());
  // The node freed by a hangup goes to the next caller, numbered 1 again.
  first->close();
  ASSERT_TRUE(listener.nodeCount(0));
  auto third = listener.call();
  ASSERT_TRUE(answerColour(*third));
  ASSERT_TRUE(third->waitFor(kMenuPrompt));
}

TEST(Listener, AnIdleCallerIsWarnedThenDisconnected) {
  RunningListener listener({"--idle", "1"});
  auto caller = listener.call();
  ASSERT_TRUE(answerColour(*caller));
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  ASSERT_TRUE(caller->waitFor(kIdleWarning));
  ASSERT_TRUE(caller->waitFor(kIdleDisconnect));
  EXPECT_TRUE(caller->waitForClose());
  EXPECT_TRUE(eventually([&] { return listener.log().find("s idle") != std::string::npos; }));
  EXPECT_EQ(listener.trace(1).back(), "hangup");
}

TEST(Listener, AHangupEndsTheNodeAtOnce) {
  struct Case {
    const char* name;
    std::string keys;  // typed before hanging up
    std::string shown;
  } cases[] = {
      {"at a prompt", "", "uit: "},
      {"in the middle of a long bulletin", "4\r", "-- More --"},
      {"during the closing title", "q\r", "Quorvex v."},
  };
  for (const Case& c : cases) {
    RunningListener listener;
    TelnetClientScript shortWindow;
    shortWindow.rows = 10;
    auto caller = listener.call(shortWindow);
    ASSERT_TRUE(answerColour(*caller)) << c.name;
    ASSERT_TRUE(caller->waitFor(kMenuPrompt)) << c.name;
    caller->sendKeys(c.keys);
    ASSERT_TRUE(caller->waitFor(c.shown)) << c.name;
    ASSERT_TRUE(listener.nodeCount(1)) << c.name;
    caller->close();
    EXPECT_TRUE(listener.nodeCount(0)) << c.name << ": the node outlived its caller";
  }
}

TEST(Listener, ColourComesFromTheTerminalsAnswer) {
  RunningListener listener;
  // Answers: the colour form of the menu prompt (no "N)ew").
  auto ansi = listener.call();
  ASSERT_TRUE(answerColour(*ansi));
  ASSERT_TRUE(ansi->waitFor("ew, \x1b[1;33mD"));
  // No answer: the monochrome form.
  auto silent = listener.call();
  ASSERT_TRUE(silent->waitFor("N)ew, D)ownload", std::chrono::seconds(20)));
  // An answer too late is never typed into the prompt.
  silent->sendKeys(
      "\x1b[25;80R"
      "9\r");
  ASSERT_TRUE(silent->waitFor("Bulletin 9 does not exist"));
  EXPECT_TRUE(traceHas(listener.trace(2), "readLine 4 0x80 \"9\"")) << listener.log();
}

TEST(Listener, EveryEnterFormIsOneEnter) {
  RunningListener listener({"--mono"});
  auto caller = listener.call();
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  for (std::string enter :
       {std::string("\r"), std::string("\r\n"), std::string("\r\0", 2), std::string("\n")}) {
    caller->sendKeys("9" + enter);
    ASSERT_TRUE(caller->waitFor("to continue"));
    caller->sendKeys(enter);
    ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  }
  caller->sendKeys("q\r");
  ASSERT_TRUE(caller->waitForClose());
  std::vector<std::string> trace = listener.trace(1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "readLine 4 0x80 \"9\""), 4);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "readLine 4 0x80 \"\""), 0)
      << "the tail of an Enter was taken as an Enter of its own";
}

TEST(Listener, AClientRefusingEveryOptionStillVisits) {
  RunningListener listener;
  TelnetClientScript script;
  script.refuse = {telnet::kEcho, telnet::kSga, telnet::kBinary, telnet::kNaws, telnet::kTtype};
  auto caller = listener.call(script);
  ASSERT_TRUE(answerColour(*caller));
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  caller->sendKeys("1\r");
  ASSERT_TRUE(caller->waitFor("to continue"));
  caller->sendKeys("\rq\r");
  EXPECT_TRUE(caller->waitForClose());
}

TEST(Listener, ByteTwoFiftyFiveInADisplayFileArrivesDoubled) {
  // A code page 437 caller (no Unix terminal type) gets the file's bytes as they are.
  TempDir board;
  board.write("BLTMENU.ASC", "the menu\r\n");
  board.write("BLT-3.ASC", "\xff\xff blanks \xff\r\n");
  RunningListener listener({"--mono", "--display-dir", board.path});
  TelnetClientScript script;
  script.terminalType = "ANSI";
  auto caller = listener.call(script);
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  caller->sendKeys("3\r");
  ASSERT_TRUE(caller->waitFor("to continue"));
  EXPECT_NE(caller->data.find("\xff\xff blanks \xff\r\n"), std::string::npos);
  EXPECT_NE(caller->wire.find("\xff\xff\xff\xff blanks \xff\xff\r\n"), std::string::npos);
}

TEST(Listener, SigtermTellsEveryCallerAndEndsEveryNode) {
  RunningListener listener;
  auto first = listener.call();
  auto second = listener.call();
  ASSERT_TRUE(answerColour(*first));
  ASSERT_TRUE(answerColour(*second));
  ASSERT_TRUE(first->waitFor(kMenuPrompt));
  ASSERT_TRUE(second->waitFor(kMenuPrompt));
  ASSERT_TRUE(listener.nodeCount(2));
  EXPECT_EQ(listener.stop(SIGTERM), 0);
  for (auto* caller : {first.get(), second.get()}) {
    EXPECT_TRUE(caller->waitFor(kGoingDown));
    EXPECT_TRUE(caller->waitForClose());
  }
  for (pid_t node : listener.nodes) {
    EXPECT_TRUE(eventually([&] { return kill(node, 0) != 0; })) << "node " << node << " lives on";
  }
  std::vector<std::string> log = splitLines(listener.log());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.ends_with("s shutdown"); }),
            2)
      << listener.log();
}

TEST(Listener, SighupReopensTheLogAndServesOn) {
  RunningListener listener;
  auto first = listener.call();
  ASSERT_TRUE(answerColour(*first));
  ASSERT_TRUE(first->waitFor(kMenuPrompt));
  const std::string rotated = listener.logPath + ".1";
  auto contains = [](const std::string& path, const std::string& text) {
    return [path, text] { return readWholeFile(path).find(text) != std::string::npos; };
  };

  // Where the log cannot be opened again, the board says so in the one it has and serves on.
  ASSERT_EQ(std::rename(listener.logPath.c_str(), rotated.c_str()), 0);
  ASSERT_EQ(mkdir(listener.logPath.c_str(), 0700), 0);
  ASSERT_EQ(kill(listener.pid, SIGHUP), 0);
  EXPECT_TRUE(eventually(contains(rotated, "warning: SIGHUP: cannot reopen the log")))
      << readWholeFile(rotated);
  ASSERT_EQ(rmdir(listener.logPath.c_str()), 0);

  // What logrotate does: the file is moved away, then the board is told.
  ASSERT_EQ(kill(listener.pid, SIGHUP), 0);
  EXPECT_TRUE(eventually(contains(listener.logPath, "SIGHUP: log reopened"))) << listener.log();
  EXPECT_TRUE(readWholeFile(rotated).ends_with("SIGHUP: reopening the log\n"))
      << readWholeFile(rotated);

  // The caller on the line stays, a new one is served, and both show in the new log.
  auto second = listener.call();
  ASSERT_TRUE(answerColour(*second));
  EXPECT_TRUE(second->waitFor(kMenuPrompt));
  first->sendKeys("q\r");
  EXPECT_TRUE(first->waitForClose());
  EXPECT_TRUE(eventually(contains(listener.logPath, "disconnect 127.0.0.1 node 1 ")));
  EXPECT_TRUE(eventually(contains(listener.logPath, "connect 127.0.0.1 node 2")));
  EXPECT_EQ(waitpid(listener.pid, nullptr, WNOHANG), 0) << "the listener ended";
}

/// The permission bits of the file at path.
mode_t modeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Callers' addresses and handles are in the log: a log the board creates, at start or on a
// SIGHUP, is for its owner and group; a file that is there keeps the mode the sysop gave it.
TEST(Listener, TheLogItCreatesIsForOwnerAndGroupOnly) {
  const mode_t mask = umask(022);
  umask(mask);
  const mode_t created = 0640 & ~mask;
  RunningListener listener;
  ASSERT_GT(listener.port, 0);
  EXPECT_EQ(modeOf(listener.logPath), created);

  ASSERT_EQ(chmod(listener.logPath.c_str(), 0644), 0);
  ASSERT_EQ(kill(listener.pid, SIGHUP), 0);
  EXPECT_TRUE(
      eventually([&] { return listener.log().find("SIGHUP: log reopened") != std::string::npos; }));
  EXPECT_EQ(modeOf(listener.logPath), 0644u);

  const std::string rotated = listener.logPath + ".1";
  ASSERT_EQ(std::rename(listener.logPath.c_str(), rotated.c_str()), 0);
  ASSERT_EQ(kill(listener.pid, SIGHUP), 0);
  EXPECT_TRUE(
      eventually([&] { return listener.log().find("SIGHUP: log reopened") != std::string::npos; }));
  EXPECT_EQ(modeOf(listener.logPath), created);
}

TEST(Listener, AKilledListenerLeavesNoPortOpen) {
  RunningListener listener;
  auto caller = listener.call();
  ASSERT_TRUE(caller->waitFor("\x1b[6n"));
  ASSERT_TRUE(listener.nodeCount(1));
  int port = listener.port;
  kill(listener.pid, SIGKILL);
  waitpid(listener.pid, nullptr, 0);
  listener.pid = -1;
  int again = connectLoopback(port);
  EXPECT_LT(again, 0) << "a node still holds the listening socket";
  if (again >= 0) close(again);
}

}  // namespace
}  // namespace quorvex
