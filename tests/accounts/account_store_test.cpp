// The account store's rules, each against every store (a real SQLite file, a real PostgreSQL
// database): unique handles in any letter case, visits counted once, the previous call never
// going back, the lock-out and the per-address registration limit in their windows, and the
// door's callers per board.
#include <gtest/gtest.h>

#include <type_traits>

#include "accounts/store_fixture.h"
#include "support/postgres_server.h"

namespace quorvex {
namespace {

using testing::PostgresFixture;
using testing::StoreFixture;

template <typename Fixture>
class AccountStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (std::is_same_v<Fixture, PostgresFixture>) {
      if (!testing::postgresBinDirectory()) {
        GTEST_SKIP() << "PostgreSQL's server binaries (initdb, postgres) are not installed";
      }
    }
  }
};

class StoreNames {
 public:
  template <typename Fixture>
  static std::string GetName(int) {
    return std::is_same_v<Fixture, PostgresFixture> ? "Postgres" : "Sqlite";
  }
};

using Stores = ::testing::Types<StoreFixture, PostgresFixture>;
TYPED_TEST_SUITE(AccountStore, Stores, StoreNames);

constexpr UtcSeconds kNoon = 1780000000;

Registration newCaller(const std::string& handle, std::optional<std::string> address = {},
                       UtcSeconds now = kNoon, int limit = 0) {
  return Registration{handle, "hash-of-" + handle, Charset::Auto, std::move(address), now, limit};
}

TYPED_TEST(AccountStore, RegisteredCallerIsFoundInAnyLetterCaseWithHandleAsTyped) {
  TypeParam fixture;
  auto store = fixture.open();
  Registration registration = newCaller("DarkKnight");
  registration.charset = Charset::Cp437;
  ASSERT_EQ(store->registerAccount(registration), Registered::Added);
  for (const char* typed : {"DarkKnight", "darkknight", "DARKKNIGHT"}) {
    std::optional<Account> account = store->find(typed);
    ASSERT_TRUE(account) << typed;
    EXPECT_EQ(account->handle, "DarkKnight");
    EXPECT_EQ(account->passwordHash, "hash-of-DarkKnight");
    EXPECT_EQ(account->charset, Charset::Cp437);
    EXPECT_FALSE(account->firstCall || account->previousCall);
    EXPECT_EQ(account->calls, 0);
  }
  EXPECT_FALSE(store->find("DarkKnigh"));
  // Seen from another process too.
  EXPECT_TRUE(fixture.open()->find("darkknight"));
}

TYPED_TEST(AccountStore, HandleDifferingOnlyInLetterCaseIsTaken) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  EXPECT_EQ(store->registerAccount(newCaller("aLICE")), Registered::HandleTaken);
  std::vector<Account> accounts = store->list();
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].passwordHash, "hash-of-Alice");  // the first keeps its password
}

TYPED_TEST(AccountStore, ListIsOrderedByFoldedHandle) {
  TypeParam fixture;
  auto store = fixture.open();
  for (const char* handle : {"carol", "Bob", "alice", "Dave"}) {
    ASSERT_EQ(store->registerAccount(newCaller(handle)), Registered::Added);
  }
  std::vector<std::string> handles;
  for (const Account& account : store->list()) handles.push_back(account.handle);
  EXPECT_EQ(handles, (std::vector<std::string>{"alice", "Bob", "carol", "Dave"}));
}

TYPED_TEST(AccountStore, VisitCountsOnceEvenWhenItsRecordIsRetried) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  Visit visit{newVisitId(), "ALICE", kNoon};
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::Counted);
  EXPECT_EQ(fixture.open()->recordVisit(visit), VisitRecorded::AlreadyCounted);
  std::optional<Account> account = store->find("alice");
  EXPECT_EQ(account->calls, 1);
  EXPECT_EQ(account->firstCall, kNoon);
  EXPECT_EQ(account->previousCall, kNoon);

  EXPECT_EQ(store->recordVisit({newVisitId(), "alice", kNoon + 60}), VisitRecorded::Counted);
  EXPECT_EQ(store->find("alice")->calls, 2);
}

TYPED_TEST(AccountStore, PreviousCallIsTheLatestVisitStartWhateverOrderVisitsEnd) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  // Two nodes: the later visit ends first, then the earlier one.
  ASSERT_EQ(store->recordVisit({newVisitId(), "alice", kNoon + 300}), VisitRecorded::Counted);
  ASSERT_EQ(store->recordVisit({newVisitId(), "alice", kNoon}), VisitRecorded::Counted);
  std::optional<Account> account = store->find("alice");
  EXPECT_EQ(account->previousCall, kNoon + 300);
  EXPECT_EQ(account->firstCall, kNoon);
  EXPECT_EQ(account->calls, 2);
}

TYPED_TEST(AccountStore, VisitOfAnUnknownHandleChangesNothingAndKeepsItsIdFree) {
  TypeParam fixture;
  auto store = fixture.open();
  Visit visit{newVisitId(), "ghost", kNoon};
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::UnknownHandle);
  ASSERT_EQ(store->registerAccount(newCaller("ghost")), Registered::Added);
  EXPECT_EQ(store->recordVisit(visit), VisitRecorded::Counted);
}

TYPED_TEST(AccountStore, TenFailuresWithinAnHourLockTheHandleForFifteenMinutes) {
  struct Case {
    const char* name;
    std::vector<UtcSeconds> failures;  // seconds after kNoon
    UtcSeconds asked;                  // seconds after kNoon
    std::optional<UtcSeconds> until;   // seconds after kNoon
  };
  const std::vector<UtcSeconds> tenInTenMinutes = {0, 60, 120, 180, 240, 300, 360, 420, 480, 540};
  std::vector<UtcSeconds> nine(tenInTenMinutes.begin(), tenInTenMinutes.end() - 1);
  std::vector<UtcSeconds> spread = nine;
  spread.push_back(3600);  // the first has left the hour by the tenth
  std::vector<UtcSeconds> justInside = nine;
  justInside.push_back(3599);
  const Case cases[] = {
      {"nine are not enough", nine, 540, std::nullopt},
      {"the tenth locks", tenInTenMinutes, 540, 540 + 900},
      {"still locked a second before the end", tenInTenMinutes, 540 + 899, 540 + 900},
      {"free again after fifteen minutes", tenInTenMinutes, 540 + 900, std::nullopt},
      {"ten within an hour, just", justInside, 3599, 3599 + 900},
      {"ten spread over more than an hour", spread, 3600, std::nullopt},
  };
  for (const Case& c : cases) {
    TypeParam fixture;
    auto store = fixture.open();
    ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
    for (UtcSeconds at : c.failures) ASSERT_TRUE(store->recordLoginFailure("alice", kNoon + at));
    std::optional<UtcSeconds> until = store->lockedUntil("ALICE", kNoon + c.asked);
    std::optional<UtcSeconds> expected;
    if (c.until) expected = kNoon + *c.until;
    EXPECT_EQ(until, expected) << c.name;
  }
}

TYPED_TEST(AccountStore, LockOutHoldsForTheHandleOnlyAndAResetLiftsIt) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  ASSERT_EQ(store->registerAccount(newCaller("Bob")), Registered::Added);
  for (int i = 0; i < kLockoutFailures; ++i) {
    ASSERT_TRUE(fixture.open()->recordLoginFailure("Alice", kNoon + i));
  }
  EXPECT_TRUE(store->lockedUntil("alice", kNoon + 10));
  EXPECT_FALSE(store->lockedUntil("bob", kNoon + 10));
  EXPECT_FALSE(store->recordLoginFailure("nobody", kNoon));

  ASSERT_TRUE(store->setPassword("alice", "new-hash"));
  EXPECT_FALSE(store->lockedUntil("alice", kNoon + 10));
  EXPECT_EQ(store->find("alice")->passwordHash, "new-hash");
  EXPECT_FALSE(store->setPassword("nobody", "new-hash"));
}

TYPED_TEST(AccountStore, AnAddressRegistersAtMostItsLimitAnHour) {
  TypeParam fixture;
  auto store = fixture.open();
  const std::string here = "127.0.2.7", there = "127.51.100.1";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(store->registerAccount(newCaller("a" + std::to_string(i), here, kNoon + i, 3)),
              Registered::Added);
  }
  EXPECT_EQ(store->registrationsFrom(here, kNoon + 10), 3);
  EXPECT_EQ(store->registerAccount(newCaller("a3", here, kNoon + 10, 3)), Registered::AddressLimit);
  EXPECT_FALSE(store->find("a3"));
  EXPECT_EQ(store->registerAccount(newCaller("b0", there, kNoon + 10, 3)), Registered::Added);
  // The sysop's additions have no address and no limit.
  EXPECT_EQ(store->registerAccount(newCaller("s0")), Registered::Added);
  // An hour after the first, one place is free again.
  EXPECT_EQ(store->registrationsFrom(here, kNoon + kRegistrationWindow), 2);
  EXPECT_EQ(store->registerAccount(newCaller("a3", here, kNoon + kRegistrationWindow, 3)),
            Registered::Added);
}

TYPED_TEST(AccountStore, RemovedCallerIsGoneWithFailuresAndHandleFreeAgain) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  for (int i = 0; i < kLockoutFailures; ++i) ASSERT_TRUE(store->recordLoginFailure("alice", kNoon));
  EXPECT_TRUE(store->remove("ALICE"));
  EXPECT_FALSE(store->remove("alice"));
  EXPECT_FALSE(store->find("alice"));
  ASSERT_EQ(store->registerAccount(newCaller("alice")), Registered::Added);
  EXPECT_FALSE(store->lockedUntil("alice", kNoon)) << "the old handle's failures were kept";
}

TYPED_TEST(AccountStore, CharsetChoiceIsKept) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  EXPECT_TRUE(store->setCharset("alice", Charset::Utf8));
  EXPECT_EQ(fixture.open()->find("alice")->charset, Charset::Utf8);
  EXPECT_FALSE(store->setCharset("nobody", Charset::Utf8));
}

TYPED_TEST(AccountStore, DoorRemembersEachBoardsCallersApartAndCountsAVisitOnce) {
  TypeParam fixture;
  auto store = fixture.open();
  EXPECT_FALSE(store->findDoorCaller("Quorvex", "Alice"));
  DoorVisit first{newVisitId(), "Quorvex", "Alice", kNoon};
  EXPECT_TRUE(store->recordDoorVisit(first));
  EXPECT_FALSE(store->recordDoorVisit(first));
  EXPECT_TRUE(store->recordDoorVisit({newVisitId(), "Quorvex", "ALICE", kNoon + 500}));
  EXPECT_TRUE(store->recordDoorVisit({newVisitId(), "Quorvex", "alice", kNoon + 100}));
  EXPECT_TRUE(store->recordDoorVisit({newVisitId(), "Other Board", "Alice", kNoon + 900}));

  std::optional<DoorCaller> here = fixture.open()->findDoorCaller("Quorvex", "alice");
  ASSERT_TRUE(here);
  EXPECT_EQ(here->calls, 3);
  EXPECT_EQ(here->firstCall, kNoon);
  EXPECT_EQ(here->previousCall, kNoon + 500);
  std::optional<DoorCaller> there = store->findDoorCaller("Other Board", "Alice");
  ASSERT_TRUE(there);
  EXPECT_EQ(there->calls, 1);
  EXPECT_FALSE(store->findDoorCaller("quorvex", "Alice")) << "board names are not folded";
  // A door caller is no account.
  EXPECT_FALSE(store->find("alice"));
}

TYPED_TEST(AccountStore, DoorRemembersNamesAsBoardsWriteThem) {
  TypeParam fixture;
  auto store = fixture.open();
  const std::string names[] = {"Jos\x82 M\x81ller", " padded ", std::string(255, 'n')};
  for (const std::string& name : names) {
    EXPECT_TRUE(store->recordDoorVisit({newVisitId(), "Quorvex", name, kNoon})) << name;
    EXPECT_TRUE(store->findDoorCaller("Quorvex", name)) << name;
  }
  for (const std::string& name : {std::string(), std::string(256, 'n')}) {
    EXPECT_THROW(store->recordDoorVisit({newVisitId(), "Quorvex", name, kNoon}),
                 std::invalid_argument);
  }
}

TEST(VisitId, Is128RandomBitsInHex) {
  std::string id = newVisitId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(newVisitId(), id);
}

}  // namespace
}  // namespace quorvex

namespace quorvex {
namespace {

// Registrations from one address at once stop exactly at its limit, and a handle all of
// them want goes to one.
TYPED_TEST(AccountStore, ProcessesRegisteringAtOnceFromOneAddressGetItsLimitExactly) {
  TypeParam fixture;
  fixture.open()->list();  // the store exists before the race
  constexpr int kChildren = 8;
  testing::runTogether(kChildren, [&](int child) {
    auto store = fixture.open();
    Registered result = store->registerAccount(
        newCaller("caller" + std::to_string(child), "127.0.113.9", kNoon, 3));
    Registered shared = store->registerAccount(newCaller("Popular"));
    return (result == Registered::Added || result == Registered::AddressLimit) &&
           (shared == Registered::Added || shared == Registered::HandleTaken);
  });
  EXPECT_EQ(fixture.open()->list().size(), 3u + 1u);
}

// Each node is a process of its own with its own connection: visits recorded at once, and
// retried after a lost answer, are each counted exactly once.
TYPED_TEST(AccountStore, ProcessesRecordingAtOnceLoseNoVisitAndCountNoneTwice) {
  TypeParam fixture;
  {
    auto store = fixture.open();
    for (const char* handle : {"Alice", "Bob"}) {
      ASSERT_EQ(store->registerAccount(newCaller(handle)), Registered::Added);
    }
  }
  constexpr int kChildren = 8, kVisits = 20;
  testing::runTogether(kChildren, [&](int child) {
    auto store = fixture.open();
    bool ok = true;
    for (int i = 0; i < kVisits; ++i) {
      UtcSeconds began = kNoon + child * 1000 + i;
      Visit visit{newVisitId(), i % 2 == 0 ? "alice" : "BOB", began};
      ok = ok && store->recordVisit(visit) == VisitRecorded::Counted;
      ok = ok && store->recordVisit(visit) == VisitRecorded::AlreadyCounted;
      ok = ok && store->recordDoorVisit({newVisitId(), "Quorvex", "Carol", began});
    }
    return ok;
  });
  auto store = fixture.open();
  EXPECT_EQ(store->find("alice")->calls, kChildren * kVisits / 2);
  EXPECT_EQ(store->find("bob")->calls, kChildren * kVisits / 2);
  EXPECT_EQ(store->find("alice")->previousCall, kNoon + (kChildren - 1) * 1000 + kVisits - 2);
  EXPECT_EQ(store->find("alice")->firstCall, kNoon);
  EXPECT_EQ(store->findDoorCaller("Quorvex", "carol")->calls, kChildren * kVisits);
}

}  // namespace
}  // namespace quorvex
