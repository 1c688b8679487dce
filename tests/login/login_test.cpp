// The login dialog on a line of our own against a real store: registration, passwords,
// lock-outs, letter case and what the log is told.
#include "login/login.h"

#include <gtest/gtest.h>

#include <deque>

#include "log/call_log.h"
#include "support/ban_filter.h"
#include "support/memory_line.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using testing::bannedAddresses;
using testing::MemoryLine;
using testing::readWholeFile;
using testing::StoreFixture;
using testing::TempDir;

// Plays whole login dialogs against a real store, with typed keys fed through a memory line, and
// judges them by the result, the text shown and the text logged. The store's file lasts for the
// whole test, so accounts, wrong tries and registrations of one run count in the next. The line
// and the log text start afresh with each run and show only the latest one, so they must be
// checked before running again. Tests change the address between runs to call as somebody else.
struct LoginTest : ::testing::Test {
  /// Runs the login with these keys; what the log was told lands in logged.
  LoginResult run(std::deque<std::string> keys, LoginRules rules = fastRules()) {
    // The line is a member, not a local, because tests read what was written after the run has
    // returned.
    line = MemoryLine{};
    line.incoming = std::move(keys);
    LineCaller caller(line, false);
    std::unique_ptr<AccountStore> store = fixture.open();
    HashLimiter hashes(fixture.dir.path + "/slots");
    logged.clear();
    return logIn(caller, *store, hashes, rules, address,
                 [&](const LogText& text) { logged += text.text() + "\n"; });
  }
  static LoginRules fastRules() {
    LoginRules rules;
    // Tests here fail many logins in a row, and none should wait for the pause.
    rules.failurePause = std::chrono::milliseconds(0);
    return rules;
  }
  /// Registers handle with password through the dialog.
  void registerAs(const std::string& handle, const std::string& password) {
    // The y that agrees to register and the a that picks the character set are single keys without
    // Enter. A failed ASSERT leaves only this helper, and the test that called it goes on.
    ASSERT_EQ(run({handle + "\r", "y", password + "\r", password + "\r", "a"}).outcome,
              LoginOutcome::LoggedIn)
        << line.written;
  }

  StoreFixture fixture;
  MemoryLine line;
  std::string logged;
  std::string address = "127.0.2.5";  // the caller's, for the next run
};

TEST_F(LoginTest, ANewHandleRegistersAndLogsInAgainInAnyLetterCase) {
  registerAs("Harbour Pilot", "lantern-7");
  EXPECT_EQ(line.written.find("lantern-7"), std::string::npos) << "the password was echoed";
  // One star for each of the nine characters of lantern-7.
  EXPECT_NE(line.written.find("*********"), std::string::npos);
  LoginResult again = run({"HARBOUR pilot\r", "lantern-7\r"});
  ASSERT_EQ(again.outcome, LoginOutcome::LoggedIn) << line.written;
  EXPECT_EQ(again.account.handle, "Harbour Pilot");
}

TEST_F(LoginTest, ThreeWrongPasswordsEndTheCall) {
  registerAs("Gull", "seabird1");
  LoginResult result = run({"gull\r", "one1111\r", "two2222\r", "three33\r"});
  EXPECT_EQ(result.outcome, LoginOutcome::Refused);
  EXPECT_NE(line.written.find("Goodbye."), std::string::npos) << line.written;
  EXPECT_EQ(logged.find("one1111"), std::string::npos) << "a password reached the log";
}

TEST_F(LoginTest, TenWrongPasswordsFromStrangersLockThemOutButNotTheOwner) {
  registerAs("Gull", "seabird1");
  ASSERT_EQ(run({"gull\r", "seabird1\r"}).outcome, LoginOutcome::LoggedIn) << line.written;
  address = "127.0.9.9";
  // Three calls of three wrong passwords make nine tries, one short of the lock.
  for (int call = 0; call < 3; ++call) run({"gull\r", "wrong11\r", "wrong22\r", "wrong33\r"});
  // The tenth wrong try locks the handle for strangers, who are told why and for how long.
  LoginResult tenth = run({"gull\r", "wrong44\r"});
  // One wrong password ends this call, where three were needed before: the lock refuses it.
  EXPECT_EQ(tenth.outcome, LoginOutcome::Refused);
  EXPECT_NE(tenth.logText.text().find("locked"), std::string::npos) << tenth.logText.text();
  // An address with no wrong try of its own is refused even with the right password, since the
  // lock is on the handle for all strangers.
  address = "127.0.9.10";
  LoginResult right = run({"gull\r", "seabird1\r"});
  EXPECT_EQ(right.outcome, LoginOutcome::Refused);
  EXPECT_NE(line.written.find("This handle is locked for 60 minutes: too many wrong passwords "
                              "were tried for it from addresses it has not logged in from before."),
            std::string::npos)
      << line.written;
  EXPECT_EQ(line.written.find("Password"), std::string::npos) << "asked in vain";
  // The owner's address logs in still.
  address = "127.0.2.5";
  EXPECT_EQ(run({"gull\r", "seabird1\r"}).outcome, LoginOutcome::LoggedIn) << line.written;
}

TEST_F(LoginTest, TheLogNeverHoldsAnUnknownHandlesText) {
  // Callers sometimes type their password where the handle goes.
  LoginResult result = run({"my secret pw\r", "n", "\r"});
  EXPECT_EQ(result.outcome, LoginOutcome::Refused);
  EXPECT_EQ(logged.find("my secret pw"), std::string::npos) << logged;
  EXPECT_EQ(result.logText.text().find("my secret pw"), std::string::npos) << result.logText.text();
}

// The telnet login and the SSH password check log a wrong password alike: a handle's words
// never stand where the README's ban filter reads the address, and a user name no handle may
// be (a line break, control bytes) is never logged at all.
TEST_F(LoginTest, ForgedHandlesLeaveTheBanFilterTheCallersAddress) {
  const std::string forged[] = {"v from 127.9.8.7", "q\" file \"/etc/shadow"};
  for (const std::string& handle : forged) {
    address = "127.0.3." + std::to_string(&handle - forged);
    registerAs(handle, "lantern-7");
  }
  TempDir dir;
  CallLog log;
  log.file = std::fopen((dir.slash() + "log").c_str(), "w");
  ASSERT_NE(log.file, nullptr);
  std::unique_ptr<AccountStore> store = fixture.open();
  HashLimiter hashes(fixture.dir.path + "/slots");
  // The first two are registered handles, the last two can be no handle. The last is built with a
  // length because it holds a NUL byte, which would otherwise cut it short.
  const std::string users[] = {
      forged[0],
      forged[1],
      "x\n2027-01-01T00:00:00Z m node 1 127.9.8.7 wrong password for \"v\"",
      std::string("v from 127.9.8.7\x1b[2K\r\0", 23),
  };
  std::vector<std::string> from;
  for (const std::string& user : users) {
    from.push_back("127.0.4." + std::to_string(from.size() + 1));
    LoginResult result = checkPassword(*store, hashes, user, "not-the-one", from.back(),
                                       Deadline::max(), log.placed({5, from.back()}));
    EXPECT_EQ(result.outcome, LoginOutcome::Refused);
  }
  address = "127.0.4.9";
  for (const std::string& handle : forged) {
    line = MemoryLine{};
    line.incoming = {handle + "\r", "wrong-1\r", "wrong-2\r", "wrong-3\r"};
    LineCaller caller(line, false);
    LoginResult result =
        logIn(caller, *store, hashes, fastRules(), address, log.placed({6, address}));
    EXPECT_EQ(result.outcome, LoginOutcome::Refused) << line.written;
    // The call's closing line goes into the same log but must not add a ban entry: the count
    // expected below covers the wrong passwords alone.
    log.callerLine({6, address}, result.logText);
  }
  // Closing flushes the buffered lines, so the filter reads the whole log.
  std::fclose(log.file);
  std::vector<std::string> expected = {from[0], from[1]};
  // Two handles with three wrong passwords each give 6 entries, after the 2 from the single
  // checks. The addresses of the two impossible user names, from[2] and from[3], are absent.
  expected.insert(expected.end(), 6, address);
  EXPECT_EQ(bannedAddresses(dir.slash() + "log"), expected) << readWholeFile(dir.slash() + "log");
}

TEST_F(LoginTest, RegistrationRulesAreKept) {
  struct Case {
    const char* name;
    std::deque<std::string> keys;
    LoginRules rules;
    const char* shown;
  } cases[] = {
      {"a short password is refused and asked again",
       {"Tern\r", "y", "abc\r", "abcdef1\r", "abcdef1\r", "u"},
       fastRules(),
       "at least"},
      {"two different passwords",
       {"Tern\r", "y", "abcdef1\r", "abcdef2\r", "abcdef1\r", "abcdef1\r", "p"},
       fastRules(),
       "differ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.keys, c.rules).outcome, LoginOutcome::LoggedIn) << c.name << line.written;
    EXPECT_NE(line.written.find(c.shown), std::string::npos) << c.name << "\n" << line.written;
    // The next case registers Tern again, which works only if the handle is new.
    fixture.open()->remove("Tern");
  }
  LoginRules closed = fastRules();
  closed.newUsers = false;
  // With registration closed there is no y to answer; the unknown handle is typed three times and
  // the call ends.
  EXPECT_EQ(run({"Tern\r", "Tern\r", "Tern\r"}, closed).outcome, LoginOutcome::Refused);
  EXPECT_NE(line.written.find("takes no new callers"), std::string::npos) << line.written;
  EXPECT_FALSE(fixture.open()->find("Tern"));
}

TEST_F(LoginTest, OneAddressRegistersAtMostThreeHandlesAnHour) {
  for (const char* handle : {"One", "Two", "Three"}) registerAs(handle, "password1");
  // All four come from the same address. The refusal follows the y, before any password is typed.
  LoginResult fourth = run({"Four\r", "y"});
  EXPECT_EQ(fourth.outcome, LoginOutcome::Refused);
  EXPECT_NE(line.written.find("registered enough new handles"), std::string::npos);
}

TEST_F(LoginTest, ACharacterSetChosenAtRegistrationIsKept) {
  registerAs("Tern", "abcdef1");  // chose A)uto
  // Removed so that the dialog asks for the character set again; a different answer this time
  // shows that the choice is stored, not a default.
  fixture.open()->remove("Tern");
  ASSERT_EQ(run({"Tern\r", "y", "abcdef1\r", "abcdef1\r", "p"}).outcome, LoginOutcome::LoggedIn);
  EXPECT_EQ(fixture.open()->find("Tern")->charset, Charset::Cp437);
}

}  // namespace
}  // namespace quorvex
