// The store's file: private from the start, brought forward from the previous schema without
// losing a caller, left alone when it is newer or not ours, and shared by many processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "accounts/sqlite_schema.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using testing::readWholeFile;
using testing::runTogether;
using testing::StoreFixture;

constexpr UtcSeconds kNoon = 1780000000;

/// Runs plain SQL on path, as an older release or another program would have written it.
void writeWithPlainSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int status = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(status, SQLITE_OK) << message;
}

/// One value of a query on path, as text.
std::string queryWithPlainSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

mode_t permissions(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(SqliteFile, IsCreatedReadableByItsOwnerOnlyWhateverTheUmask) {
  StoreFixture fixture;
  mode_t old = umask(0);
  std::string error;
  std::unique_ptr<SqliteStore> store = SqliteStore::open(fixture.path, error);
  umask(old);
  ASSERT_TRUE(store) << error;
  ASSERT_EQ(store->registerAccount({"Alice", "h", Charset::Auto, {}, kNoon, 0}), Registered::Added);
  EXPECT_EQ(permissions(fixture.path), 0600u);
  // The write-ahead log holds the same secrets.
  EXPECT_EQ(permissions(fixture.path + "-wal"), 0600u);
  EXPECT_EQ(queryWithPlainSql(fixture.path, "PRAGMA journal_mode"), "wal");
}

TEST(SqliteFile, StoreOfThePreviousSchemaVersionIsMigratedWithEveryAccount) {
  StoreFixture fixture;
  // Version 1 as it was released: accounts, failures and registrations, no visit ids.
  writeWithPlainSql(fixture.path, R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY, handle TEXT NOT NULL, folded TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  charset TEXT NOT NULL DEFAULT 'auto' CHECK (charset IN ('auto', 'cp437', 'utf8')),
  first_call INTEGER, previous_call INTEGER, calls INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX accounts_folded ON accounts (folded);
CREATE TABLE login_failures (
  folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE CASCADE ON UPDATE CASCADE,
  at INTEGER NOT NULL);
CREATE INDEX login_failures_folded_at ON login_failures (folded, at);
CREATE TABLE registrations (address TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX registrations_address_at ON registrations (address, at);
INSERT INTO accounts (handle, folded, password_hash, charset, first_call, previous_call, calls)
  VALUES ('Alice', 'alice', '$argon2id$alice', 'utf8', 1700000000, 1770000000, 41),
         ('Bob', 'bob', '$argon2id$bob', 'auto', NULL, NULL, 0);
INSERT INTO login_failures VALUES ('bob', 1780000000), ('bob', 1780000001);
PRAGMA user_version = 1;
)sql");
  auto store = fixture.open();
  EXPECT_EQ(queryWithPlainSql(fixture.path, "PRAGMA user_version"), std::to_string(kSchemaVersion));
  std::vector<Account> accounts = store->list();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].handle, "Alice");
  EXPECT_EQ(accounts[0].passwordHash, "$argon2id$alice");
  EXPECT_EQ(accounts[0].charset, Charset::Utf8);
  EXPECT_EQ(accounts[0].firstCall, 1700000000);
  EXPECT_EQ(accounts[0].previousCall, 1770000000);
  EXPECT_EQ(accounts[0].calls, 41);
  EXPECT_EQ(accounts[1].handle, "Bob");
  EXPECT_FALSE(accounts[1].previousCall);
  EXPECT_EQ(store->registerAccount({"ALICE", "h", Charset::Auto, {}, kNoon, 0}),
            Registered::HandleTaken);

  // What the new version adds works on the migrated file, and the old rows keep counting.
  Visit visit{newVisitId(), "alice", kNoon};
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::Counted);
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::AlreadyCounted);
  EXPECT_EQ(store->find("alice")->calls, 42);
  EXPECT_TRUE(store->recordDoorVisit({newVisitId(), "Quorvex", "Bob", kNoon}));
  EXPECT_TRUE(fixture.open()->remove("bob")) << "reopening a migrated store";
}

TEST(SqliteFile, FileItCannotUseIsRefusedWithAMessageAndLeftAsItWas) {
  struct Case {
    const char* name;
    const char* sql;      // written with plain SQL first, when not null
    std::string content;  // otherwise these bytes
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"a newer schema", "CREATE TABLE accounts (x); PRAGMA user_version = 4;", "",
       "schema version 4"},
      {"an unknown schema", "CREATE TABLE t (x); PRAGMA user_version = -1;", "",
       "schema version -1"},
      {"not a database", nullptr, "handle,password\nalice,secret\n" + std::string(600, 'x'),
       "not a database"},
  };
  for (const Case& c : cases) {
    StoreFixture fixture;
    if (c.sql != nullptr) {
      writeWithPlainSql(fixture.path, c.sql);
    } else {
      fixture.dir.write("users.db", c.content);
    }
    std::string before = readWholeFile(fixture.path);
    std::string error;
    EXPECT_FALSE(SqliteStore::open(fixture.path, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(fixture.path), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(readWholeFile(fixture.path), before) << c.name;
  }
}

TEST(SqliteFile, PathThatCannotBeOpenedIsRefusedWithAMessage) {
  StoreFixture fixture;
  std::string error;
  EXPECT_FALSE(SqliteStore::open(fixture.dir.path, error));
  EXPECT_NE(error.find(fixture.dir.path), std::string::npos) << error;
  EXPECT_FALSE(SqliteStore::open(fixture.dir.path + "/no/such/dir/users.db", error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

/// Polls until ready says yes, within bound.
bool within(std::chrono::milliseconds bound, const std::function<bool()>& ready) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

TEST(SqliteFile, AVisitRecordedWhileAnotherProcessHoldsTheFileLongStillCounts) {
  struct Case {
    const char* name;
    std::function<bool(SqliteStore&)> record;
    const char* counted;  // the count the visit leaves
  };
  const Case cases[] = {
      {"visit",
       [](SqliteStore& store) {
         return store.recordVisit({newVisitId(), "alice", kNoon}) == VisitRecorded::Counted;
       },
       "SELECT calls FROM accounts WHERE folded = 'alice'"},
      {"door visit",
       [](SqliteStore& store) {
         return store.recordDoorVisit({newVisitId(), "Quorvex", "Alice", kNoon});
       },
       "SELECT calls FROM door_callers WHERE folded = 'alice'"},
  };
  // Each case on a file of its own, all at once: the wait to outlast is long.
  struct Recording {
    StoreFixture fixture;
    sqlite3* holder = nullptr;
    std::unique_ptr<SqliteStore> store;
    std::atomic<bool> done{false};
    bool counted = false;
    std::thread thread;
    ~Recording() {
      sqlite3_close(holder);  // a transaction still open rolls back: the lock goes
      if (thread.joinable()) thread.join();
    }
  };
  std::vector<std::unique_ptr<Recording>> recordings;
  for (const Case& test : cases) {
    auto& recording = *recordings.emplace_back(std::make_unique<Recording>());
    ASSERT_EQ(
        recording.fixture.open()->registerAccount({"Alice", "h", Charset::Auto, {}, kNoon, 0}),
        Registered::Added);
    recording.store = recording.fixture.open();
    // Another process (a sysop's command, a node on a stalled machine) holds the write lock.
    ASSERT_EQ(sqlite3_open(recording.fixture.path.c_str(), &recording.holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(recording.holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    recording.thread = std::thread([&recording, &test] {
      try {
        recording.counted = test.record(*recording.store);
      } catch (const StoreError&) {
      }
      recording.done = true;
    });
  }
  // Still waiting well past the wait a caller's login is given...
  EXPECT_FALSE(within(kSqliteBusyWait + std::chrono::seconds(1), [&] {
    return std::any_of(recordings.begin(), recordings.end(),
                       [](const auto& recording) { return recording->done.load(); });
  }));
  for (auto& recording : recordings) {
    sqlite3_exec(recording->holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(recording->holder);
    recording->holder = nullptr;
  }
  // ...and counted once the file is free.
  for (size_t i = 0; i < recordings.size(); ++i) {
    Recording& recording = *recordings[i];
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(within(std::chrono::seconds(60), [&] { return recording.done.load(); }));
    recording.thread.join();
    EXPECT_TRUE(recording.counted);
    EXPECT_EQ(queryWithPlainSql(recording.fixture.path, cases[i].counted), "1");
  }
}

TEST(SqliteFile, NodesStartingAtOnceOnANewFileAllGetTheStore) {
  StoreFixture fixture;
  constexpr int kChildren = 8;
  runTogether(kChildren, [&](int child) {
    auto store = fixture.open();
    Registration registration{"node" + std::to_string(child), "h", Charset::Auto, {}, kNoon, 0};
    return store->registerAccount(registration) == Registered::Added;
  });
  EXPECT_EQ(fixture.open()->list().size(), static_cast<size_t>(kChildren));
  EXPECT_EQ(queryWithPlainSql(fixture.path, "PRAGMA user_version"), std::to_string(kSchemaVersion));
}

}  // namespace
}  // namespace quorvex

namespace quorvex {
namespace {

TEST(SqliteFile, NodesKilledMidRecordLeaveASoundFileWithEveryAnsweredVisit) {
  StoreFixture fixture;
  ASSERT_EQ(fixture.open()->registerAccount({"Alice", "h", Charset::Auto, {}, kNoon, 0}),
            Registered::Added);
  constexpr int kChildren = 4;
  int answered[2];
  ASSERT_EQ(pipe(answered), 0);
  std::vector<pid_t> pids;
  for (int child = 0; child < kChildren; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(answered[0]);
      try {
        auto store = fixture.open();
        for (int i = 0;; ++i) {
          // One byte per visit the store said it counted.
          if (store->recordVisit({newVisitId(), "alice", kNoon + i}) != VisitRecorded::Counted ||
              write(answered[1], "v", 1) != 1) {
            _exit(1);
          }
        }
      } catch (...) {
        _exit(1);
      }
    }
    pids.push_back(pid);
  }
  close(answered[1]);
  // Let them all get going, then kill them wherever they are, as a machine going down would.
  int64_t counted = 0;
  char bytes[64];
  while (counted < 200) {
    ssize_t got = read(answered[0], bytes, sizeof bytes);
    ASSERT_GT(got, 0) << "a recording node failed";
    counted += got;
  }
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  for (ssize_t got; (got = read(answered[0], bytes, sizeof bytes)) > 0;) counted += got;
  close(answered[0]);

  EXPECT_EQ(queryWithPlainSql(fixture.path, "PRAGMA integrity_check"), "ok");
  int64_t calls = fixture.open()->find("alice")->calls;
  // Each answered visit is kept; at most one per node was counted but not yet answered.
  EXPECT_GE(calls, counted);
  EXPECT_LE(calls, counted + kChildren);
}

}  // namespace
}  // namespace quorvex
