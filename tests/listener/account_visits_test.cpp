// Callers with accounts over telnet: the previous call the module sees, and visits counted
// however they end.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/syscall.h>

#include <fstream>

#include "accounts/account_time.h"
#include "listener_fixture.h"
#include "login/login.h"
#include "support/caller_script.h"

namespace quorvex {
namespace {

using namespace testing;

/// A board whose bulletins all changed long ago: new to a first caller only.
struct OldBoard {
  OldBoard() {
    time_t old = localTime(2020, 1, 1, 12, 0);
    dir.write("BLTMENU.ASC", "the menu\r\n", old);
    dir.write("BLT-1.ASC", "one\r\n", old);
    dir.write("BLT-2.ASC", "two\r\n", old);
  }
  TempDir dir;
};

struct AccountVisits : ::testing::Test {
  OldBoard board;
  TempDir store;
  std::string users = store.slash() + "users.db";
  RunningListener listener{{"--mono", "--display-dir", board.dir.path, "--users", users}};

  /// A caller logged in as handle (registering it first when new).
  std::unique_ptr<TelnetClient> logIn(const std::string& handle, bool fresh) {
    auto caller = listener.call();
    EXPECT_TRUE(play(*caller, fresh ? registrationTurns(handle) : loginTurns(handle)));
    return caller;
  }
  std::unique_ptr<AccountStore> open() {
    std::string error;
    std::unique_ptr<AccountStore> opened = openAccountStore(users, error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }
  int64_t calls(const std::string& handle) {
    std::optional<Account> account = open()->find(handle);
    return account ? account->calls : -1;
  }
};

TEST_F(AccountVisits, TheSecondVisitSeesTheFirstAsItsPreviousCall) {
  auto first = logIn("Pilot", true);
  ASSERT_TRUE(first->waitFor("Bulletins updated: 1, 2"));
  first->sendKeys("q\r");
  ASSERT_TRUE(first->waitForClose());
  ASSERT_TRUE(eventually([&] { return calls("Pilot") == 1; }));

  auto second = logIn("pilot", false);
  ASSERT_TRUE(second->waitFor("Bulletins updated: None.")) << second->data;
  second->sendKeys("q\r");
  ASSERT_TRUE(second->waitForClose());
  EXPECT_TRUE(eventually([&] { return calls("Pilot") == 2; }));
}

TEST_F(AccountVisits, AHangupStillCountsTheVisit) {
  auto caller = logIn("Pilot", true);
  ASSERT_TRUE(caller->waitFor("uit: "));
  caller->close();
  EXPECT_TRUE(eventually([&] { return calls("Pilot") == 1; }));
}

TEST_F(AccountVisits, ALoginAbandonedBeforeThePasswordRecordsNothing) {
  auto first = logIn("Pilot", true);
  ASSERT_TRUE(first->waitFor("uit: "));
  first->sendKeys("q\r");
  ASSERT_TRUE(first->waitForClose());
  ASSERT_TRUE(eventually([&] { return calls("Pilot") == 1; }));
  auto abandoned = listener.call();
  ASSERT_TRUE(abandoned->waitFor("Handle"));
  abandoned->sendKeys("Pilot\r");
  ASSERT_TRUE(abandoned->waitFor("Password"));
  abandoned->close();
  ASSERT_TRUE(listener.nodeCount(0));
  EXPECT_EQ(calls("Pilot"), 1);
  EXPECT_FALSE(open()->lockOut("Pilot", "127.0.0.1", utcSecondsNow()).until);
}

/// True while process pid sleeps in nanosleep or clock_nanosleep (as a wait for a busy store
/// does).
bool sleeping(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  in >> number;
  return number == SYS_nanosleep || number == SYS_clock_nanosleep;
}

// A node still writing its caller's record when the board goes down is killed after the
// grace time; the log has how its caller's call ended, not the kill.
TEST_F(AccountVisits, ANodeKilledAtShutdownIsLoggedWithItsCallersRealEnding) {
  auto caller = logIn("Pilot", true);
  ASSERT_TRUE(caller->waitFor("uit: "));
  ASSERT_TRUE(listener.nodeCount(1));
  pid_t node = listener.nodes.back();
  // Another process holds the store, so the node waits to record the visit...
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(users.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  caller->sendKeys("q\r");
  EXPECT_TRUE(eventually([&] { return sleeping(node); }));
  // ...and hangs on past the grace time.
  kill(node, SIGSTOP);
  caller->close();
  EXPECT_EQ(listener.stop(SIGTERM), 0);
  sqlite3_close(db);
  std::string log = listener.log();
  size_t line = log.find("disconnect 127.0.0.1 node 1 ");
  ASSERT_NE(line, std::string::npos) << log;
  std::string disconnect = log.substr(line, log.find('\n', line) - line);
  EXPECT_TRUE(disconnect.ends_with("s quit")) << disconnect;
}

}  // namespace
}  // namespace quorvex
