// A board folder: --new-board writes one that works, --board finds its parts, and a board
// that would fail every visit is never served.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/parse_host_options.h"
#include "door/drop_file_fixtures.h"
#include "listener/listener_fixture.h"
#include "support/parse_arguments.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using namespace testing;

// Runs the built program twice, once to make the board and once to check it, so the folder has to
// work exactly as written, with nothing added by the test.
TEST(NewBoard, WritesABoardThatPassesTheCheckAndSaysWhatComesNext) {
  TempDir dir;
  // The space matters: the commands the program prints must put the path in single quotes, or a
  // sysop who pastes them into a shell would pass two arguments.
  const std::string board = dir.slash() + "my board";
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--new-board", board}, out, err), 0) << err;
  EXPECT_NE(out.find("  quorvex --check --board '" + board + "'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  quorvex --board '" + board + "'\n"), std::string::npos) << out;
  // The files are the committed ones scripts/make_samples.py writes.
  for (const char* file : {"QUORVEX.INI", "README.txt", "display/BLTMENU.ANS",
                           "display/BLTMENU.ASC", "display/BLT-1.ANS", "display/BLT-1.ASC"}) {
    // Compared whole, so a change to the samples or to what --new-board writes fails here unless
    // the other side changes with it.
    EXPECT_EQ(readWholeFile(board + "/" + file),
              readWholeFile(std::string(QUORVEX_SOURCE_DIR) + "/samples/new-board/" + file))
        << file;
  }
  ASSERT_EQ(runQuorvex({"--check", "--board", board}, out, err), 0) << out << err;
  EXPECT_NE(out.find("No problems found."), std::string::npos) << out;
  // BLT-1.ANS and BLT-1.ASC are two forms of one bulletin, so the two files count as 1.
  EXPECT_NE(out.find("1 bulletin"), std::string::npos) << out;
}

TEST(NewBoard, RefusesAFolderThatHoldsAnythingAndChangesNothing) {
  TempDir dir;
  std::string out, err;
  dir.write("full/notes.txt", "the sysop's own");
  dir.write("plain-file", "not a folder");
  struct Case {
    std::string folder, message;
  };
  // In the last case the parent folder is itself missing: --new-board makes the board folder but
  // not the folders above it, and the system's own error text comes through.
  const Case cases[] = {
      {dir.slash() + "full", "is not empty"},
      {dir.slash() + "plain-file", "is no folder"},
      {dir.slash() + "missing/parent", "No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runQuorvex({"--new-board", c.folder}, out, err), 1) << c.folder;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The commands to run next go to standard output, so a refusal must leave it empty.
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(readWholeFile(dir.slash() + "full/notes.txt"), "the sysop's own");
  EXPECT_FALSE(std::filesystem::exists(dir.slash() + "full/QUORVEX.INI"));
  // An empty folder is taken.
  ASSERT_EQ(mkdir((dir.slash() + "empty").c_str(), 0755), 0);
  EXPECT_EQ(runQuorvex({"--new-board", dir.slash() + "empty"}, out, err), 0) << err;
  // Both spellings of the option are tried, with the value as its own argument and after an equals
  // sign, each beside an option that asks for other work.
  for (const std::vector<std::string>& mixed :
       {std::vector<std::string>{"--new-board", dir.slash() + "x", "--listen", "2323"},
        {"--new-board=" + dir.slash() + "x", "--check"}}) {
    // Status 2 is for a command line that cannot be run, where the refused folders above gave 1.
    EXPECT_EQ(runQuorvex(mixed, out, err), 2);
    EXPECT_NE(err.find("runs on its own"), std::string::npos) << err;
  }
  // The refusal comes before any work: neither form may leave the folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir.slash() + "x"));
}

// Calls parseArguments directly, so no program starts. The folder holds no QUORVEX.EXE, which
// shows that the module's path is only put together here and not looked up.
TEST(BoardOption, NamesProfileDisplayFilesAndAccountsUnlessAnotherOptionDoes) {
  TempDir dir;
  dir.write("b/display/BLTMENU.ANS", "menu");
  dir.write("other/x", "");
  // Both end in a slash, while the first case passes the folder without one: either way the paths
  // come out with a single slash.
  const std::string b = dir.slash() + "b/", other = dir.slash() + "other/";
  struct Case {
    std::vector<std::string> arguments;
    std::string module, display;
    std::optional<std::string> users;
  };
  // The accounts file is set only for forms that use accounts: --board alone or with --check
  // leaves it unset. The last case names all three parts itself, one before --board and two after,
  // so an explicit option wins in either order.
  const Case cases[] = {
      {{"--board", dir.slash() + "b"}, b + "QUORVEX.EXE", b + "display/", std::nullopt},
      {{"--board", b, "--check"}, b + "QUORVEX.EXE", b + "display/", std::nullopt},
      {{"--board", b, "--listen", "2323"}, b + "QUORVEX.EXE", b + "display/", b + "users.db"},
      {{"--board", b, "--listen-web", "2080"}, b + "QUORVEX.EXE", b + "display/", b + "users.db"},
      {{"--board", b, "--list-users"}, b + "QUORVEX.EXE", b + "display/", b + "users.db"},
      {{"--board", b, "--login"}, b + "QUORVEX.EXE", b + "display/", b + "users.db"},
      {{"--board", b, "--door", "DOOR.SYS", "--stdio"},
       b + "QUORVEX.EXE",
       b + "display/",
       b + "users.db"},
      {{"--display-dir", other, "--board", b, "--listen", "2323", "--users", "u.db", "--module",
        "/m/Q.EXE"},
       "/m/Q.EXE",
       other,
       "u.db"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a value set by an earlier one cannot pass for this one's.
    HostOptions options;
    ASSERT_EQ(parseArguments(c.arguments, options), std::nullopt) << c.arguments.back();
    EXPECT_EQ(options.modulePath, c.module) << c.arguments.back();
    EXPECT_EQ(options.displayDirectory, c.display) << c.arguments.back();
    EXPECT_EQ(options.usersFile, c.users) << c.arguments.back();
  }
  HostOptions missing;
  std::optional<std::string> error = parseArguments({"--board", dir.slash() + "nowhere"}, missing);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("--board: no such folder"), std::string::npos) << *error;
}

TEST(StartUpCheck, ABoardWhoseEveryVisitWouldFailIsNotServed) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--new-board", dir.slash() + "board"}, out, err), 0) << err;
  const std::string board = dir.slash() + "board";
  // Both forms of the menu go, since a board with one left could still show it to some callers.
  std::filesystem::remove(board + "/display/BLTMENU.ANS");
  std::filesystem::remove(board + "/display/BLTMENU.ASC");
  // A problem for some callers only, listed with the rest and not as a line of the log.
  dir.write("board/display/BLT-07.ANS", "seven\r\n");
  // The output is kept as the expected start of what each refused serving form writes below.
  ASSERT_EQ(runQuorvex({"--check", "--quiet", "--board", board}, out, err), 1);
  const std::string problems = out;
  ASSERT_NE(problems.find("problem: "), std::string::npos) << problems;
  dir.write("DOOR32.SYS", joined(door32Sys()));

  // Telnet, web and door: each way to serve callers must make the same check.
  const std::vector<std::vector<std::string>> forms = {
      {"--board", board, "--listen", "127.0.0.1:0"},
      {"--board", board, "--listen-web", "127.0.0.1:0"},
      {"--board", board, "--door", dir.slash() + "DOOR32.SYS", "--stdio"},
  };
  for (const auto& form : forms) {
    const std::string errors = dir.slash() + "errors";
    StartedQuorvex started(form, errors);
    EXPECT_EQ(started.status(), 2) << form[2];
    std::string said = readWholeFile(errors);
    // The same words as --check, and no "listening" line: nobody was served.
    EXPECT_EQ(said.find(problems), 0u) << said;
    // Two problems are listed, the missing menu and BLT-07.ANS, but only the menu stops every
    // visit, hence 1 of the 2.
    EXPECT_NE(said.find("quorvex: the board is not served: 1 of the 2 problems above"),
              std::string::npos)
        << said;
    // On a refusal the problems stand as --check words them, not a second time as log warnings.
    EXPECT_EQ(said.find("warning: "), std::string::npos) << said;
    EXPECT_EQ(said.find("listening"), std::string::npos) << said;
  }
}

TEST(StartUpCheck, WarningsAndAMissingSzGoToTheLogAndTheBoardServes) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--new-board", dir.slash() + "board"}, out, err), 0) << err;
  const std::string board = dir.slash() + "board";
  // A bulletin in a form the host cannot open is a problem for some callers, not for all.
  dir.write("board/display/BLT-2.A01", "plain words");
  const std::string log = dir.slash() + "log";
  // With /nonexistent for its PATH the program finds no sz, whatever the machine running the test
  // has installed.
  StartedQuorvex started({"--board", board, "--listen", "127.0.0.1:0", "--log", log},
                         dir.slash() + "errors", "/nonexistent");
  ASSERT_TRUE(eventually([&] {
    return readWholeFile(log).find("listening on") != std::string::npos;
  })) << readWholeFile(log)
      << readWholeFile(dir.slash() + "errors");
  // Read once with no more waiting, so both warnings must be in the log by the time the listening
  // line is.
  std::string text = readWholeFile(log);
  EXPECT_NE(text.find(" warning: problem: " + board + "/display/BLT-2.A01: "), std::string::npos)
      << text;
  EXPECT_NE(text.find(" warning: no sz on the PATH (Debian package lrzsz)"), std::string::npos)
      << text;
}

TEST(StartUpCheck, ACallerNeverReadsAPathOfTheBoardsFiles) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--new-board", dir.slash() + "board"}, out, err), 0) << err;
  const std::string display = dir.slash() + "board/display/";
  RunningListener listener(
      {"--display-dir", display, "--module", dir.slash() + "board/QUORVEX.EXE"});
  // A port means the start-up check has passed; removing the menu any sooner could get the board
  // refused instead of served.
  ASSERT_GT(listener.port, 0) << listener.log();
  // The menu screen goes after the check let the board start: the module's failure text
  // names its search pattern with the display directory in front.
  std::filesystem::remove(display + "BLTMENU.ANS");
  std::filesystem::remove(display + "BLTMENU.ASC");
  std::unique_ptr<TelnetClient> caller = listener.call();
  // The prompt follows the failure text, so once it arrives the whole message is in data and the
  // searches below, two of them for absent text, mean something.
  ASSERT_TRUE(caller->waitFor("Press [")) << caller->data;
  EXPECT_NE(caller->data.find("File not found: '"), std::string::npos) << caller->data;
  EXPECT_NE(caller->data.find("BLTMENU.A*"), std::string::npos) << caller->data;
  // The temporary folder and the display/ tail are looked for separately, so a path cut short at
  // the front would still be caught.
  EXPECT_EQ(caller->data.find(dir.path), std::string::npos) << caller->data;
  EXPECT_EQ(caller->data.find("display/"), std::string::npos) << caller->data;
}

}  // namespace
}  // namespace quorvex
