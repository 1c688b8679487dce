// Copies of a SQLite store taken while other processes write to it.
#include "accounts/sqlite_backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/store_fixture.h"

namespace quorvex {
namespace {

using testing::StoreFixture;

constexpr int kAccounts = 200;

/// A store of kAccounts callers.
void fill(const StoreFixture& fixture) {
  auto store = fixture.open();
  for (int i = 0; i < kAccounts; ++i) {
    Registration caller{
        "caller " + std::to_string(i), std::string(120, 'h'), Charset::Auto, std::nullopt, 0, 0};
    ASSERT_EQ(store->registerAccount(caller), Registered::Added);
  }
}

TEST(SqliteBackup, ABoardThatNeverStopsWritingStillGetsAWholeCopy) {
  StoreFixture fixture;
  fill(fixture);
  // A node counting visits without a pause: each write starts a copy in steps again.
  pid_t writer = fork();
  if (writer == 0) {
    auto store = fixture.open();
    for (int i = 0;; ++i) store->recordVisit({newVisitId(), "caller " + std::to_string(i % 7), i});
  }
  ASSERT_GT(writer, 0);
  std::string copy = fixture.dir.path + "/copy.db";
  BackupPace pace{1, std::chrono::milliseconds(1), std::chrono::seconds(1)};
  std::optional<std::string> problem = backupSqliteStore(fixture.path, copy, pace);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  ASSERT_EQ(problem, std::nullopt) << *problem;
  EXPECT_EQ(testing::sqliteIntegrity(copy), "ok");
  std::string error;
  auto copied = SqliteStore::open(copy, error);
  ASSERT_TRUE(copied) << error;
  EXPECT_EQ(copied->list().size(), size_t{kAccounts});
}

TEST(SqliteBackup, ACopyCutShortNeverHasTheBackupsName) {
  StoreFixture fixture;
  fill(fixture);
  std::string copy = fixture.dir.path + "/copy.db", partial = copy + ".partial";
  // A page a step, slowly: the copy is surely under way when it is killed.
  pid_t copying = fork();
  if (copying == 0) {
    backupSqliteStore(fixture.path, copy,
                      {1, std::chrono::milliseconds(200), std::chrono::seconds(600)});
    _exit(0);
  }
  ASSERT_GT(copying, 0);
  bool started = false;
  for (int tries = 0; tries < 1000 && !started; ++tries) {
    started = access(partial.c_str(), F_OK) == 0;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(copying, SIGKILL);
  waitpid(copying, nullptr, 0);
  ASSERT_TRUE(started);
  EXPECT_NE(access(copy.c_str(), F_OK), 0);
  std::optional<std::string> again = backupSqliteStore(fixture.path, copy);
  ASSERT_TRUE(again);
  EXPECT_NE(again->find("cut short"), std::string::npos) << *again;

  ASSERT_EQ(unlink(partial.c_str()), 0);
  ASSERT_EQ(backupSqliteStore(fixture.path, copy), std::nullopt);
  EXPECT_NE(access(partial.c_str(), F_OK), 0);
  EXPECT_EQ(testing::sqliteIntegrity(copy), "ok");
}

TEST(SqliteBackup, AFileThatIsNoStoreIsNotCopied) {
  StoreFixture fixture;
  fixture.dir.write("users.db", "a note, not a database\n" + std::string(2000, '.'));
  std::string copy = fixture.dir.path + "/copy.db";
  std::optional<std::string> problem = backupSqliteStore(fixture.path, copy);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find(fixture.path), std::string::npos) << *problem;
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "no half a backup left";
  EXPECT_NE(access((copy + ".partial").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace quorvex
