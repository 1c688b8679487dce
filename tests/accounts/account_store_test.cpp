// The account store's rules, each against every store (a real SQLite file, a real PostgreSQL
// database): unique handles in any letter case, visits counted once, the previous call never
// going back, the lock-out and the per-address registration limit in their windows, and the
// door's callers per board.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <new>
#include <type_traits>

#include "support/postgres_server.h"
#include "support/store_fixture.h"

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

// Wrong tries are counted in a sliding hour: a refused try counts for nothing, so the lock
// ends when the oldest counted try leaves the hour, however often the handle is tried meanwhile.
TYPED_TEST(AccountStore, TenWrongTriesInAnHourHoldTheHandleUntilTheFirstLeavesTheHour) {
  struct Step {
    UtcSeconds at;                    // seconds after kNoon
    std::optional<UtcSeconds> until;  // seconds after kNoon; none: the try is granted
  };
  std::vector<Step> steps;
  for (UtcSeconds at = 0; at < 540; at += 60) steps.push_back({at, std::nullopt});  // nine
  steps.push_back({540, std::nullopt});  // the tenth is granted, and fills the hour
  steps.push_back({541, 3600});          // the eleventh is held back
  steps.push_back({2700, 3600});         // tries meanwhile do not make the lock longer
  steps.push_back({3599, 3600});
  steps.push_back({3600, std::nullopt});  // the first has left the hour: one more try
  steps.push_back({3601, 3660});          // and the hour is full again until the second leaves
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  for (const Step& step : steps) {
    GuessTicket ticket = fixture.open()->reserveGuess("ALICE", "127.0.9.1", kNoon + step.at);
    std::optional<UtcSeconds> expected;
    if (step.until) expected = kNoon + *step.until;
    EXPECT_EQ(ticket.granted, !step.until) << "at " << step.at;
    EXPECT_EQ(ticket.heldUntil, expected) << "at " << step.at;
    if (step.until) {
      EXPECT_EQ(store->lockOut("alice", "127.0.9.1", kNoon + step.at).until, expected)
          << "at " << step.at;
    }
  }
  EXPECT_FALSE(store->reserveGuess("nobody", "127.0.9.1", kNoon).granted);
  EXPECT_FALSE(store->reserveGuess("nobody", "127.0.9.1", kNoon).heldUntil);
}

// Wrong tries from strangers never lock the owner out: an address the handle has logged in
// from counts only its own, and the strangers share one count, whichever addresses they use.
TYPED_TEST(AccountStore, TheOwnersAddressIsNotLockedOutByOtherAddresses) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  ASSERT_EQ(store->registerAccount(newCaller("Bob")), Registered::Added);
  const std::string owner = "127.0.0.1";
  GuessTicket login = store->reserveGuess("alice", owner, kNoon);
  ASSERT_TRUE(login.granted);
  EXPECT_FALSE(login.knownAddress);
  store->guessSucceeded(login, "alice", owner, kNoon);
  for (int i = 0; i < kLockoutFailures; ++i) {
    std::string stranger = "127.0.7." + std::to_string(i);
    ASSERT_TRUE(store->reserveGuess("alice", stranger, kNoon + 1).granted) << i;
  }
  GuessTicket another = store->reserveGuess("alice", "127.0.8.1", kNoon + 2);
  EXPECT_FALSE(another.granted);
  EXPECT_FALSE(another.knownAddress);
  EXPECT_EQ(another.heldUntil, kNoon + 1 + kLockoutWindow);
  EXPECT_TRUE(store->reserveGuess("bob", "127.0.8.1", kNoon + 2).granted) << "another handle";

  LockOut ownerLockOut = fixture.open()->lockOut("ALICE", owner, kNoon + 2);
  EXPECT_FALSE(ownerLockOut.until);
  EXPECT_TRUE(ownerLockOut.knownAddress);
  // The owner's own wrong tries lock the owner's address, and no other.
  for (int i = 0; i < kLockoutFailures; ++i) {
    GuessTicket ticket = store->reserveGuess("alice", owner, kNoon + 3);
    ASSERT_TRUE(ticket.granted) << i;
    EXPECT_TRUE(ticket.knownAddress);
  }
  EXPECT_EQ(store->reserveGuess("alice", owner, kNoon + 4).heldUntil, kNoon + 3 + kLockoutWindow);
  // A try given back (the password could not be checked) does not count.
  GuessTicket unchecked = store->reserveGuess("bob", owner, kNoon + 5);
  ASSERT_TRUE(unchecked.granted);
  store->releaseGuess(unchecked);
  for (int i = 0; i < kLockoutFailures - 2; ++i) {
    ASSERT_TRUE(store->reserveGuess("bob", owner, kNoon + 6).granted) << i;
  }
  EXPECT_FALSE(store->lockOut("bob", owner, kNoon + 6).until);
}

TYPED_TEST(AccountStore, UnlockAndANewPasswordLiftTheLockOut) {
  TypeParam fixture;
  auto store = fixture.open();
  ASSERT_EQ(store->registerAccount(newCaller("Alice")), Registered::Added);
  auto lock = [&] {
    for (int i = 0; i < kLockoutFailures; ++i) {
      ASSERT_TRUE(fixture.open()->reserveGuess("Alice", "127.0.7.1", kNoon + i).granted);
    }
    ASSERT_TRUE(store->lockOut("alice", "127.0.7.1", kNoon + 10).until);
  };
  lock();
  EXPECT_TRUE(store->unlock("ALICE"));
  EXPECT_FALSE(store->lockOut("alice", "127.0.7.1", kNoon + 10).until);
  EXPECT_FALSE(store->unlock("nobody"));

  lock();
  ASSERT_TRUE(store->setPassword("alice", "new-hash"));
  EXPECT_FALSE(store->lockOut("alice", "127.0.7.1", kNoon + 10).until);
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
  for (int i = 0; i < kLockoutFailures; ++i) {
    ASSERT_TRUE(store->reserveGuess("alice", "127.0.7.1", kNoon).granted);
  }
  EXPECT_TRUE(store->remove("ALICE"));
  EXPECT_FALSE(store->remove("alice"));
  EXPECT_FALSE(store->find("alice"));
  ASSERT_EQ(store->registerAccount(newCaller("alice")), Registered::Added);
  EXPECT_FALSE(store->lockOut("alice", "127.0.7.1", kNoon).until)
      << "the old handle's failures were kept";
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

// Connections parked at the password prompt all answer at once: no more tries are granted
// than the lock-out allows, from however many addresses.
TYPED_TEST(AccountStore, ThirtyTwoProcessesTryingAtOnceGetTheLimitExactly) {
  TypeParam fixture;
  ASSERT_EQ(fixture.open()->registerAccount(newCaller("Alice")), Registered::Added);
  auto* granted =
      static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(granted, MAP_FAILED);
  new (granted) std::atomic<int>(0);
  constexpr int kChildren = 32;
  testing::runTogether(kChildren, [&](int child) {
    std::string address = "127.0.6." + std::to_string(child % 8);
    GuessTicket ticket = fixture.open()->reserveGuess("alice", address, kNoon);
    if (ticket.granted) ++*granted;
    return ticket.granted || ticket.heldUntil.has_value();
  });
  EXPECT_EQ(granted->load(), kLockoutFailures);
  EXPECT_TRUE(fixture.open()->lockOut("alice", "127.0.6.0", kNoon).until);
  munmap(granted, sizeof(std::atomic<int>));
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
