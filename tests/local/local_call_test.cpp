// The sysop at this machine hears of display files the board could not show, as the log of
// a listener does: with --log in that file, or else on standard error.
#include "local/local_call.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/pseudo_terminal.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace quorvex {
namespace {

using testing::TempDir;

constexpr char kCannotRead[] = "cannot read BLT-2.ANS: permission denied";

/// The demo board with bulletin 2 unreadable (both forms), and a log file others may append to.
struct LockedBoard {
  LockedBoard() {
    std::filesystem::copy(QUORVEX_SOURCE_DIR "/samples", dir.slash() + "board",
                          std::filesystem::copy_options::recursive);
    for (const char* form : {"ANS", "ASC"}) {
      std::string bulletin = dir.slash() + "board/display/BLT-2." + form;
      EXPECT_EQ(chmod(bulletin.c_str(), 0), 0);
    }
    log = dir.write("quorvex.log", "");
    EXPECT_EQ(chmod(log.c_str(), 0666), 0);
  }
  TempDir dir;
  std::string log;
};

// Root reads every file whatever its mode, so as root each case runs as the user nobody.
TEST(LocalCall, AScriptedVisitTellsOfAFileItCannotReadOnStandardErrorOrInTheLog) {
  ASSERT_EQ(testing::whyNotUnprivileged(), std::nullopt);
  LockedBoard board;
  std::string script = board.dir.write("keys.txt", "2\n\nQ\n");
  std::vector<std::string> arguments{"--board", board.dir.slash() + "board", "--input", script};
  std::string out, err;
  ASSERT_EQ(testing::runQuorvexUnprivileged(arguments, out, err), 0) << err;
  EXPECT_NE(err.find(std::string("quorvex: ") + kCannotRead + "\n"), std::string::npos) << err;

  arguments.insert(arguments.end(), {"--log", board.log});
  ASSERT_EQ(testing::runQuorvexUnprivileged(arguments, out, err), 0) << err;
  EXPECT_EQ(err.find(kCannotRead), std::string::npos) << err;
  std::string logged = testing::readWholeFile(board.log);
  EXPECT_NE(logged.find(std::string(" ") + kCannotRead + "\n"), std::string::npos) << logged;
}

/// Reads the terminal until text has come after from, within a generous bound.
bool readUntil(const testing::PseudoTerminal& terminal, const std::string& text, std::string& seen,
               size_t from = 0) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    seen += terminal.output(1);
  }
  return true;
}

// At the terminal, standard error is the caller's screen: the line comes once the terminal is
// put back, a whole line of the shell's (its line end made CR LF by the terminal again).
TEST(LocalCall, AtTheTerminalTheLineComesAfterTheVisit) {
  ASSERT_EQ(testing::whyNotUnprivileged(), std::nullopt);
  LockedBoard board;
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string& program = testing::unprivilegedQuorvex();
  std::string boardDir = board.dir.slash() + "board";
  pid_t child = fork();
  if (child == 0) {
    if (!testing::becomeUnprivileged()) _exit(126);
    setsid();
    for (int fd = 0; fd <= 2; ++fd) dup2(terminal.slave, fd);
    execl(program.c_str(), program.c_str(), "--board", boardDir.c_str(), "--ansi",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  terminal.closeSlave();
  std::string seen;
  ASSERT_TRUE(readUntil(terminal, "uit: ", seen)) << seen;
  terminal.type("2\r");
  ASSERT_TRUE(readUntil(terminal, "to continue", seen)) << seen;
  EXPECT_EQ(seen.find(kCannotRead), std::string::npos) << "on the caller's screen mid-visit";
  size_t before = seen.size();
  terminal.type("\r");
  ASSERT_TRUE(readUntil(terminal, "uit: ", seen, before)) << seen;
  terminal.type("Q\r");
  ASSERT_TRUE(readUntil(terminal, std::string(kCannotRead) + "\r\n", seen)) << seen;
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace quorvex
