// The sysop's commands run on a board that is serving callers over telnet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "accounts/password.h"
#include "listener_fixture.h"
#include "support/caller_script.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using namespace testing;

struct SysopCommands : ::testing::Test {
  TempDir store;  // the board folder: the accounts and the control socket
  std::string users = store.slash() + "users.db";
  RunningListener listener{{"--mono", "--board", store.path}};

  /// quorvex with arguments on the board, as the sysop runs it beside the board.
  ProgramRun sysop(std::vector<std::string> arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), {"--board", store.path});
    return runWithInput(arguments, input);
  }
  /// A caller registered as handle, at the menu.
  std::unique_ptr<TelnetClient> atMenu(const std::string& handle) {
    auto caller = listener.call();
    EXPECT_TRUE(play(*caller, registrationTurns(handle)));
    EXPECT_TRUE(caller->waitFor("Q)uit: "));
    return caller;
  }
  /// True once the listener's log has a line ending in text.
  bool logged(const std::string& text) {
    return eventually([&] {
      for (const std::string& line : splitLines(listener.log())) {
        if (line.ends_with(text)) return true;
      }
      return false;
    });
  }

  std::unique_ptr<AccountStore> open(const std::string& path) {
    std::string error;
    std::unique_ptr<AccountStore> opened = openAccountStore(path, error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }
};

TEST_F(SysopCommands, ABackupTakenWhileACallerLogsInHoldsTheAccounts) {
  // Enough accounts that the copy takes several steps while the login writes.
  constexpr int kAccounts = 300;
  {
    auto accounts = open(users);
    std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$" + std::string(80, 'h');
    for (int i = 0; i < kAccounts; ++i) {
      Registration caller{"caller " + std::to_string(i), hash, Charset::Auto, std::nullopt, 0, 0};
      ASSERT_EQ(accounts->registerAccount(caller), Registered::Added);
    }
  }
  auto caller = listener.call();
  ASSERT_TRUE(play(*caller, {{"Handle", "Pilot\r"}, {"Y)es", "y"}, {"password", "tidewater\r"}}));

  std::string copy = store.slash() + "backup.db";
  ProgramRun backup;
  std::thread backingUp([&] { backup = runWithInput({"--users", users, "--backup", copy}, ""); });
  EXPECT_TRUE(play(*caller, {{"again", "tidewater\r"}, {"A)uto", "a"}, {"Press Enter", "\r"}}));
  backingUp.join();
  EXPECT_EQ(backup.status, 0) << backup.err;

  struct stat made {};
  ASSERT_EQ(stat(copy.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
  EXPECT_EQ(sqliteIntegrity(copy), "ok");
  std::vector<Account> copied = open(copy)->list();
  // Pilot is in the copy when the registration came first: either way a consistent whole.
  ASSERT_GE(copied.size(), size_t{kAccounts});
  EXPECT_LE(copied.size(), size_t{kAccounts} + 1);
  EXPECT_TRUE(caller->waitFor("uit: ")) << "the caller went on undisturbed";
}

TEST_F(SysopCommands, ARemovedCallerWhoIsOnIsToldAndTheirCallEnds) {
  auto ava = atMenu("Ava");
  auto bob = atMenu("Bob");
  ProgramRun removed = sysop({"--remove-user", "AVA", "--yes"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed user Ava.\nAva was on node 1: told, and the call is ending.\n");
  EXPECT_EQ(removed.err, "") << "the board logged it";
  EXPECT_TRUE(ava->waitFor("Your account on this board has been removed.")) << ava->data;
  EXPECT_TRUE(ava->waitFor("The sysop ended your call.")) << ava->data;
  EXPECT_TRUE(ava->waitForClose());
  EXPECT_TRUE(logged("sysop: remove-user \"Ava\" (0 calls)")) << listener.log();
  EXPECT_TRUE(logged("node 1 127.0.0.1 sysop: call of removed user \"Ava\" ended"))
      << listener.log();
  EXPECT_FALSE(open(users)->find("ava"));

  // Another caller stays on, and a removal of someone not on ends nobody's call.
  ASSERT_EQ(sysop({"--add-user", "Carol"}, "open sesame\n").status, 0);
  ProgramRun absent = sysop({"--remove-user", "carol", "--yes"});
  EXPECT_EQ(absent.out, "Removed user Carol.\n");
  bob->sendKeys("1\r");
  EXPECT_TRUE(bob->waitFor("one")) << bob->data;
  EXPECT_EQ(bob->data.find("ended your call"), std::string::npos);
}

TEST_F(SysopCommands, TheRunningBoardLogsEverySysopAction) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string line;
  };
  const Case cases[] = {
      {{"--add-user", "Ava"}, "open sesame\n", "sysop: add-user \"Ava\""},
      {{"--unlock", "ava"}, "", "sysop: unlock \"Ava\""},
      {{"--reset-password", "ava"}, "new and secret\n", "sysop: reset-password \"Ava\""},
      {{"--set-charset", "ava", "cp437"}, "", "sysop: set-charset \"Ava\" cp437"},
  };
  for (const Case& c : cases) {
    // No --log: the line reaches the listener's log through the board's control socket.
    ProgramRun run = sysop(c.arguments, c.input);
    EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.arguments[0];
    EXPECT_TRUE(logged(c.line)) << c.line << "\n" << listener.log();
  }
}

}  // namespace
}  // namespace quorvex
