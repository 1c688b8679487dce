// One password try, as SSH makes it before the session: whatever the handle (known with a wrong
// password, unknown, held back, not a handle at all) the try costs one check of a hash, so the
// time of the answer tells nothing of which it was.
#include "login/password_login.h"

#include <gtest/gtest.h>

#include "accounts/account_time.h"
#include "accounts/password.h"
#include "login/login.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using testing::StoreFixture;

constexpr std::chrono::seconds kGenerous(30);

TEST(PasswordTry, EveryRefusedTryCostsOneHashCheckAndReadsTheSame) {
  StoreFixture fixture;
  HashLimiter setup(fixture.dir.path + "/slots");
  for (const char* handle : {"Pilot", "Keeper"}) {
    ASSERT_EQ(fixture.open()->registerAccount(
                  {handle, *hashPassword("tidewater", setup, Clock::now() + kGenerous),
                   Charset::Auto, std::nullopt, utcSecondsNow()}),
              Registered::Added);
  }
  // Keeper is locked for this address.
  for (int failure = 0; failure < kLockoutFailures; ++failure) {
    ASSERT_TRUE(fixture.open()->reserveGuess("Keeper", "127.0.3.1", utcSecondsNow()).granted);
  }
  struct Case {
    const char* handle;
    const char* what;
  };
  for (const Case& c : {Case{"Pilot", "a wrong password"}, Case{"Nobody", "an unknown handle"},
                        Case{"Keeper", "a locked handle"}, Case{"no such\thandle", "no handle"}}) {
    std::unique_ptr<AccountStore> store = fixture.open();
    HashLimiter hashes(fixture.dir.path + "/slots");
    LoginResult result = checkPassword(*store, hashes, c.handle, "guessed", "127.0.3.1",
                                       Clock::now() + kGenerous, [](const LogText&) {});
    EXPECT_EQ(result.outcome, LoginOutcome::Refused) << c.what;
    EXPECT_EQ(hashes.taken(), 1u) << c.what << " cost " << hashes.taken() << " hash checks";
  }
}

TEST(PasswordTry, TheStandInIsMadeOnceAsEveryStoredHashIs) {
  StoreFixture fixture;
  HashLimiter hashes(fixture.dir.path + "/slots");
  std::string real = *hashPassword("tidewater", hashes, Clock::now() + kGenerous);
  // "$argon2id$v=19$m=...,t=...,p=...$": the parameters, before the salt and the hash.
  auto parameters = [](const std::string& hash) {
    return hash.substr(0, hash.rfind('$', hash.rfind('$') - 1));
  };
  EXPECT_EQ(parameters(standInHash()), parameters(real)) << standInHash() << "\n" << real;
  EXPECT_EQ(&standInHash(), &standInHash());
  EXPECT_EQ(verifyAgainstStandIn("tidewater", hashes, Clock::now() + kGenerous),
            PasswordCheck::Mismatch);
}

}  // namespace
}  // namespace quorvex
