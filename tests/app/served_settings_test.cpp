// A board served from its board.conf alone, a command-line option in a setting's place, and a
// board whose settings have a problem: checked by --check, never served.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "listener/listener_fixture.h"
#include "support/telnet_client.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using namespace testing;

/// A new board whose board.conf has its listen line replaced by lines.
struct SettingsBoard {
  explicit SettingsBoard(const std::string& lines) {
    std::string out, err;
    EXPECT_EQ(runQuorvex({"--new-board", board}, out, err), 0) << err;
    std::string text = readWholeFile(board + "/board.conf");
    text = std::regex_replace(text, std::regex("\nlisten = [^\n]*\n"), "\n" + lines);
    dir.write("board/board.conf", text);
  }
  TempDir dir;
  const std::string board = dir.slash() + "board";
};

/// The port a log's "listening on" line names, once it has one.
int listeningPort(const std::string& logFile) {
  int port = 0;
  eventually([&] {
    port = RunningListener::portAfter(readWholeFile(logFile), "listening on ");
    return port > 0;
  });
  return port;
}

TEST(ServedSettings, TheBoardIsServedFromItsSettingsAlone) {
  SettingsBoard b(
      "listen = 127.0.0.1:0\n"
      "board-name = The Lantern\n"
      "log = calls.log\n"
      "max-per-address = 1\n");
  StartedQuorvex served({"--board", b.board}, b.dir.slash() + "errors");
  const std::string log = b.board + "/calls.log";  // relative to the board folder
  int port = listeningPort(log);
  ASSERT_GT(port, 0) << readWholeFile(b.dir.slash() + "errors");
  TelnetClient caller(connectLoopback(port));
  ASSERT_TRUE(caller.waitFor("Welcome to The Lantern.")) << caller.data;
  ASSERT_TRUE(caller.waitFor("Handle")) << caller.data;
  // One caller from an address is all the settings allow: a second is turned away.
  TelnetClient second(connectLoopback(port));
  EXPECT_TRUE(second.waitForClose());
  EXPECT_EQ(second.data.find("Welcome to"), std::string::npos) << second.data;
}

TEST(ServedSettings, AnOptionOnTheCommandLineTakesTheSettingsPlace) {
  SettingsBoard b(
      "listen = 127.0.0.1:1\n"  // a port no test may take: served, the file's would fail
      "board-name = The Lantern\n"
      "log = calls.log\n");
  const std::string log = b.dir.slash() + "other.log";
  StartedQuorvex served(
      {"--board", b.board, "--listen", "127.0.0.1:0", "--board-name", "Night Owl", "--log", log},
      b.dir.slash() + "errors");
  int port = listeningPort(log);
  ASSERT_GT(port, 0) << readWholeFile(b.dir.slash() + "errors");
  TelnetClient caller(connectLoopback(port));
  ASSERT_TRUE(caller.waitFor("Welcome to Night Owl.")) << caller.data;
  EXPECT_FALSE(std::filesystem::exists(b.board + "/calls.log"));
}

TEST(ServedSettings, CheckNamesTheLineAndTheNearestKey) {
  SettingsBoard b(
      "listen = 127.0.0.1:2323\n"
      "max-node = 8\n"
      "idle = soon\n");
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--check", "--board", b.board}, out, err), 1) << out << err;
  const std::string conf = b.board + "/board.conf:";
  std::smatch misspelt, bad;
  ASSERT_TRUE(std::regex_search(out, misspelt,
                                std::regex("problem: " + conf +
                                           "(\\d+): max-node is no setting; did you "
                                           "mean max-nodes\\?\n")))
      << out;
  ASSERT_TRUE(std::regex_search(
      out, bad, std::regex("problem: " + conf + "(\\d+): idle = soon: expected 0-86400\n")))
      << out;
  // The lines named are the lines the sysop wrote.
  std::vector<std::string> lines = splitLines(readWholeFile(b.board + "/board.conf"));
  EXPECT_EQ(lines.at(std::stoul(misspelt[1]) - 1), "max-node = 8");
  EXPECT_EQ(lines.at(std::stoul(bad[1]) - 1), "idle = soon");
  EXPECT_NE(out.find("2 problems found."), std::string::npos) << out;
  // Settings problems come first, before the profile's notes.
  EXPECT_EQ(out.find("problem: " + conf), 0u) << out;
}

TEST(ServedSettings, ABoardWithBrokenSettingsIsNotServed) {
  SettingsBoard b(
      "listen = 127.0.0.1:0\n"
      "log = calls.log\n"
      "max-nodes = lots\n");
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--check", "--quiet", "--board", b.board}, out, err), 1);
  const std::string problems = out;
  // Served from the file, or with the listener on the command line: refused the same way.
  for (const std::vector<std::string>& form : {std::vector<std::string>{"--board", b.board},
                                               {"--board", b.board, "--listen", "127.0.0.1:0"},
                                               {"--board", b.board, "--list-users"}}) {
    const std::string errors = b.dir.slash() + "errors";
    StartedQuorvex served(form, errors);
    EXPECT_EQ(served.status(), 2) << form.back();
    std::string said = readWholeFile(errors);
    EXPECT_EQ(said.find(problems), 0u) << said;
    EXPECT_NE(said.find("1 problem above in its board.conf; 'quorvex --check --board " + b.board +
                        "' lists everything."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("listening"), std::string::npos) << said;
  }
  EXPECT_FALSE(std::filesystem::exists(b.board + "/calls.log"));
  EXPECT_FALSE(std::filesystem::exists(b.board + "/users.db"));
}

}  // namespace
}  // namespace quorvex
