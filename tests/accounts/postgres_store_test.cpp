// The PostgreSQL store against a private server: many processes on few connection slots, the
// server full, down, frozen and restarted mid-run, the spool that keeps visits meanwhile, the
// schema versions, and URIs that must not be used.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "accounts/postgres_connection.h"
#include "accounts/postgres_schema.h"
#include "accounts/spooled_store.h"
#include "support/postgres_server.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using std::chrono::steady_clock;
using testing::PostgresServer;
using testing::runTogether;
using testing::TempDir;

constexpr UtcSeconds kNoon = 1780000000;

class PostgresStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::postgresBinDirectory()) {
      GTEST_SKIP() << "PostgreSQL's server binaries (initdb, postgres) are not installed";
    }
  }

  /// A store on uri with its own connection, as each node process has.
  static std::unique_ptr<AccountStore> open(const std::string& uri,
                                            const std::optional<std::string>& spool = {}) {
    std::string error;
    std::unique_ptr<AccountStore> store = openAccountStore(uri, spool, error);
    if (!store) throw std::runtime_error(error);
    return store;
  }

  static void addCallers(AccountStore& store, std::initializer_list<const char*> handles) {
    for (const char* handle : handles) {
      ASSERT_EQ(store.registerAccount({handle, "h", Charset::Auto, {}, kNoon, 0}),
                Registered::Added);
    }
  }
};

TEST_F(PostgresStoreTest, SixtyProcessesOnFiftySlotsAllGetTheirVisitsCounted) {
  std::string uri = PostgresServer::shared().newDatabase();
  addCallers(*open(uri), {"Alice"});
  constexpr int kChildren = 60, kVisits = 10;
  runTogether(kChildren, [&](int child) {
    auto store = open(uri);
    for (int i = 0; i < kVisits; ++i) {
      if (store->recordVisit({newVisitId(), "alice", kNoon + child}) != VisitRecorded::Counted) {
        return false;
      }
    }
    return true;
  });
  EXPECT_EQ(open(uri)->find("alice")->calls, kChildren * kVisits);
}

TEST_F(PostgresStoreTest, AFullServerIsWaitedForNotTakenForDown) {
  PostgresServer& server = PostgresServer::shared();
  std::string uri = server.newDatabase();
  addCallers(*open(uri), {"Alice"});
  // Take every slot the board's role may have, as other nodes would.
  struct Held {
    ~Held() { release(); }
    void release() {
      for (PGconn* conn : conns) PQfinish(conn);
      conns.clear();
    }
    std::vector<PGconn*> conns;
  } held;
  for (;;) {
    PGconn* conn = PQconnectdb(uri.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
      std::string message = PQerrorMessage(conn);
      PQfinish(conn);
      ASSERT_TRUE(message.find("too many") != std::string::npos ||
                  message.find("connection slots are reserved") != std::string::npos)
          << message;
      break;
    }
    held.conns.push_back(conn);
    ASSERT_LT(held.conns.size(), 60u);
  }
  auto began = steady_clock::now();
  auto recorded = std::async(std::launch::async, [&] {
    return open(uri)->recordVisit({newVisitId(), "alice", kNoon});
  });
  // The slots come free well within the wait; the record must have been waiting for them.
  EXPECT_EQ(recorded.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  held.release();
  EXPECT_EQ(recorded.get(), VisitRecorded::Counted);
  EXPECT_GE(steady_clock::now() - began, std::chrono::milliseconds(500));
  EXPECT_EQ(open(uri)->find("alice")->calls, 1);
}

TEST_F(PostgresStoreTest, MachinesStartingAtOnceOnAnEmptyDatabaseAllGetTheSchema) {
  std::string uri = PostgresServer::shared().newDatabase();
  constexpr int kChildren = 8;
  runTogether(kChildren, [&](int child) {
    Registration registration{"node" + std::to_string(child), "h", Charset::Auto, {}, kNoon, 0};
    return open(uri)->registerAccount(registration) == Registered::Added;
  });
  EXPECT_EQ(open(uri)->list().size(), static_cast<size_t>(kChildren));
  std::string database = uri.substr(uri.rfind('/') + 1);
  EXPECT_EQ(PostgresServer::shared().adminQuery(database, "SELECT version FROM schema_version"),
            std::to_string(kSchemaVersion));
}

TEST_F(PostgresStoreTest, ADatabaseOfThePreviousSchemaIsBroughtForwardKeepingItsCallers) {
  PostgresServer& server = PostgresServer::shared();
  std::string uri = server.newDatabase();
  std::string database = uri.substr(uri.rfind('/') + 1);
  // Version 1 as the release before wrote it: accounts, no visit ids, no door callers.
  const char* version1 =
      "SET ROLE board;"
      "CREATE TABLE accounts (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, handle TEXT "
      "NOT NULL, folded TEXT NOT NULL, password_hash TEXT NOT NULL, charset TEXT NOT NULL "
      "DEFAULT 'auto' CHECK (charset IN ('auto', 'cp437', 'utf8')), first_call BIGINT, "
      "previous_call BIGINT, calls BIGINT NOT NULL DEFAULT 0);"
      "CREATE UNIQUE INDEX accounts_folded ON accounts (folded);"
      "CREATE TABLE login_failures (folded TEXT NOT NULL REFERENCES accounts (folded) ON DELETE "
      "CASCADE ON UPDATE CASCADE, at BIGINT NOT NULL);"
      "CREATE TABLE registrations (address TEXT NOT NULL, at BIGINT NOT NULL);"
      "CREATE TABLE schema_version (version INTEGER NOT NULL);"
      "INSERT INTO schema_version VALUES (1);"
      "INSERT INTO accounts (handle, folded, password_hash, first_call, previous_call, calls) "
      "VALUES ('Alice', 'alice', 'old-hash', 1700000000, 1700000500, 7);";
  PGconn* conn = PQconnectdb(uri.c_str());
  PGresult* result = PQexec(conn, version1);
  ASSERT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(conn);

  auto store = open(uri);
  std::optional<Account> alice = store->find("ALICE");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->passwordHash, "old-hash");
  EXPECT_EQ(alice->calls, 7);
  EXPECT_EQ(store->recordVisit({newVisitId(), "alice", kNoon}), VisitRecorded::Counted);
  EXPECT_TRUE(store->recordDoorVisit({newVisitId(), "Quorvex", "Bob", kNoon}));
  EXPECT_EQ(store->find("alice")->calls, 8);
  EXPECT_EQ(server.adminQuery(database, "SELECT version FROM schema_version"),
            std::to_string(kSchemaVersion));
}

TEST_F(PostgresStoreTest, ADatabaseOfANewerSchemaIsRefusedAndLeftAlone) {
  PostgresServer& server = PostgresServer::shared();
  std::string uri = server.newDatabase();
  std::string database = uri.substr(uri.rfind('/') + 1);
  addCallers(*open(uri), {"Alice"});
  server.adminQuery(database, "UPDATE schema_version SET version = 99");
  auto store = open(uri);  // a new process: it looks at the version again
  try {
    store->find("alice");
    ADD_FAILURE() << "a newer schema was used";
  } catch (const StoreError& failure) {
    EXPECT_NE(std::string(failure.what()).find("schema version 99"), std::string::npos)
        << failure.what();
  }
  EXPECT_EQ(server.adminQuery(database, "SELECT version FROM schema_version"), "99");
  EXPECT_EQ(server.adminQuery(database, "SELECT count(*) FROM accounts"), "1");
}

TEST_F(PostgresStoreTest, AURIWithAPasswordOrNoneAtAllIsRefusedWithoutQuotingIt) {
  struct Case {
    std::string users;
    std::optional<std::string> spool;
    std::string message;
  };
  TempDir dir;
  const Case cases[] = {
      {"postgresql://board:s3cr3t-word@db.example/board", {}, "~/.pgpass"},
      {"postgres://board@db.example/board?password=s3cr3t-word", {}, "~/.pgpass"},
      {"postgresql://board@db.example/board?s3cr3t-word=1", {}, "not a PostgreSQL connection URI"},
      {dir.path + "/users.db", dir.path + "/spool.db", "--spool goes with a PostgreSQL store"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(openAccountStore(c.users, c.spool, error)) << c.users;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cr3t-word"), std::string::npos) << error;
  }
}

TEST_F(PostgresStoreTest, DatabaseDownIsAStoreErrorAtOnceAndTheVisitWaitsInTheSpool) {
  PostgresServer server;
  std::string uri = server.newDatabase();
  TempDir dir;
  std::string spool = dir.path + "/spool.db";
  addCallers(*open(uri), {"Alice"});
  auto store = open(uri, spool);
  Visit visit{newVisitId(), "alice", kNoon};
  DoorVisit door{newVisitId(), "Quorvex", "Jos\x82", kNoon + 1};

  server.stop();
  auto began = steady_clock::now();
  EXPECT_THROW(store->find("alice"), StoreError);
  EXPECT_LT(steady_clock::now() - began, kPostgresDeadline);
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::Spooled);
  EXPECT_TRUE(store->recordDoorVisit(door));
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::Spooled);  // one row still
  struct stat info {};
  ASSERT_EQ(stat(spool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  SpoolFlush down = flushSpoolIfAny(*store);
  EXPECT_TRUE(down.error);
  EXPECT_EQ(down.written, 0);
  EXPECT_EQ(down.pending, 2);

  server.start();
  // Another process on this machine (a door starting, the listener's next pass) writes it.
  SpoolFlush up = flushSpoolIfAny(*open(uri, spool));
  EXPECT_FALSE(up.error) << *up.error;
  EXPECT_EQ(up.written, 2);
  EXPECT_EQ(up.pending, 0);
  EXPECT_EQ(flushSpoolIfAny(*store).written, 0);
  EXPECT_EQ(store->find("alice")->calls, 1);
  EXPECT_EQ(store->find("alice")->previousCall, kNoon);
  EXPECT_EQ(store->findDoorCaller("Quorvex", "JOS\x82")->calls, 1);
}

TEST_F(PostgresStoreTest, AServerThatDoesNotAnswerIsDownAfterTheDeadline) {
  PostgresServer server;
  std::string uri = server.newDatabase();
  addCallers(*open(uri), {"Alice"});
  auto store = open(uri);
  server.freeze();
  auto began = steady_clock::now();
  EXPECT_THROW(store->find("alice"), StoreError);
  auto waited = steady_clock::now() - began;
  server.thaw();
  EXPECT_GE(waited, kPostgresDeadline - std::chrono::milliseconds(100));
  EXPECT_LT(waited, kPostgresDeadline + std::chrono::seconds(2));
  EXPECT_TRUE(store->find("alice"));
}

TEST_F(PostgresStoreTest, AVisitCountedWhoseAnswerWasLostIsNotCountedAgainFromTheSpool) {
  std::string uri = PostgresServer::shared().newDatabase();
  TempDir dir;
  addCallers(*open(uri), {"Alice"});
  Visit visit{newVisitId(), "alice", kNoon};
  ASSERT_EQ(open(uri)->recordVisit(visit), VisitRecorded::Counted);
  {
    // The node saw the commit fail to answer and kept the visit.
    std::string error;
    auto spool = VisitSpool::open(dir.path + "/spool.db", error);
    ASSERT_TRUE(spool) << error;
    spool->add({visit.id, std::nullopt, visit.handle, visit.began});
    spool->add({newVisitId(), std::nullopt, "removed-meanwhile", kNoon});
  }
  auto store = open(uri, dir.path + "/spool.db");
  SpoolFlush flush = flushSpoolIfAny(*store);
  EXPECT_EQ(flush.written, 2);
  EXPECT_EQ(flush.pending, 0);
  EXPECT_EQ(store->find("alice")->calls, 1);
}

TEST_F(PostgresStoreTest, ARestartMidRunLosesNoVisitAndCountsNoneTwice) {
  PostgresServer server;
  std::string uri = server.newDatabase();
  TempDir dir;
  std::string spool = dir.path + "/spool.db";
  addCallers(*open(uri), {"Alice", "Bob"});
  constexpr int kChildren = 6, kVisits = 60;
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  std::vector<pid_t> pids;
  for (int child = 0; child < kChildren; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(progress[0]);
      try {
        auto store = open(uri, spool);
        for (int i = 0; i < kVisits; ++i) {
          VisitRecorded recorded =
              store->recordVisit({newVisitId(), i % 2 ? "alice" : "bob", kNoon + i});
          if (recorded != VisitRecorded::Counted && recorded != VisitRecorded::Spooled) _exit(1);
          if (write(progress[1], recorded == VisitRecorded::Counted ? "c" : "s", 1) != 1) {
            _exit(1);
          }
        }
      } catch (const std::exception& failure) {
        std::fprintf(stderr, "child %d: %s\n", child, failure.what());
        _exit(1);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(progress[1]);
  int counted = 0, spooled = 0;
  auto readProgress = [&](int until) {
    char bytes[64];
    while (counted + spooled < until) {
      ssize_t got = read(progress[0], bytes, sizeof bytes);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) (bytes[i] == 'c' ? counted : spooled)++;
    }
  };
  readProgress(kChildren * kVisits / 4);
  server.stop();  // immediate: transactions in flight are lost or committed, never half
  readProgress(counted + spooled + kChildren * 2);
  server.start();
  readProgress(kChildren * kVisits);
  close(progress[0]);
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  EXPECT_EQ(counted + spooled, kChildren * kVisits);
  EXPECT_GT(spooled, 0) << "the restart went unnoticed";

  SpoolFlush flush = flushSpoolIfAny(*open(uri, spool));
  EXPECT_FALSE(flush.error) << *flush.error;
  EXPECT_EQ(flush.pending, 0);
  auto store = open(uri);
  EXPECT_EQ(store->find("alice")->calls + store->find("bob")->calls, kChildren * kVisits);
  EXPECT_EQ(store->find("alice")->calls, kChildren * kVisits / 2);
}

TEST_F(PostgresStoreTest, SysopCommandsWorkOnTheDatabaseAndWriteTheSpoolFirst) {
  std::string uri = PostgresServer::shared().newDatabase();
  TempDir dir;
  std::string spool = dir.path + "/spool.db";
  testing::ProgramRun added = testing::runWithInput(
      {"--users", uri, "--spool", spool, "--add-user", "Alice"}, "a-long-password\n");
  ASSERT_EQ(added.status, 0) << added.err;
  {
    std::string error;
    auto waiting = VisitSpool::open(spool, error);
    ASSERT_TRUE(waiting) << error;
    waiting->add({newVisitId(), std::nullopt, "alice", kNoon});
  }
  testing::ProgramRun listed =
      testing::runWithInput({"--users", uri, "--spool", spool, "--list-users"}, "");
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> lines = testing::splitLines(listed.out);
  ASSERT_EQ(lines.size(), 2u) << listed.out;
  EXPECT_TRUE(lines[1].starts_with("Alice\t")) << lines[1];
  EXPECT_NE(lines[1].find("\t1\tauto\t"), std::string::npos) << lines[1];
  // A listing only reads: it needs no spool.
  testing::ProgramRun unspooled = testing::runWithInput({"--users", uri, "--list-users"}, "");
  ASSERT_EQ(unspooled.status, 0) << unspooled.err;
  EXPECT_EQ(unspooled.out, listed.out);
  testing::ProgramRun removed = testing::runWithInput(
      {"--users", uri, "--spool", spool, "--remove-user", "ALICE", "--yes"}, "");
  EXPECT_EQ(removed.status, 0) << removed.err;
  testing::ProgramRun again =
      testing::runWithInput({"--users", uri, "--spool", spool, "--remove-user", "alice"}, "");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("no such user"), std::string::npos) << again.err;
  // Nothing listens on port 1: the command says so and fails, the spool stays as it was.
  testing::ProgramRun down = testing::runWithInput(
      {"--users", "postgresql://board@127.0.0.1:1/board", "--spool", spool, "--list-users"}, "");
  EXPECT_EQ(down.status, 1);
  EXPECT_NE(down.err.find("cannot connect"), std::string::npos) << down.err;
}

TEST(VisitSpool, AFileThatIsNoSpoolOfOursIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::pair<const char*, std::string> cases[] = {
      {"not a database", std::string(4096, 'x')},
      {"a directory", ""},
  };
  for (const auto& [name, content] : cases) {
    std::string path = dir.path + "/" + name;
    if (content.empty()) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else {
      dir.write(name, content);
    }
    std::string error;
    EXPECT_FALSE(VisitSpool::open(path, error)) << name;
    EXPECT_NE(error.find("spool"), std::string::npos) << error;
    if (!content.empty()) {
      EXPECT_EQ(testing::readWholeFile(path), content) << name;
    }
  }
  // One written by a later release.
  std::string newer = dir.path + "/newer.db";
  {
    std::string error;
    ASSERT_TRUE(VisitSpool::open(newer, error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string error;
  EXPECT_FALSE(VisitSpool::open(newer, error));
  EXPECT_NE(error.find("newer release"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorvex
