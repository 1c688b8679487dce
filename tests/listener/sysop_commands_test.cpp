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
  TempDir store;
  std::string users = store.slash() + "users.db";
  RunningListener listener{{"--mono", "--users", users}};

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

}  // namespace
}  // namespace quorvex
