// The SSH caller's session: the password the connection asks for before the session is
// checked by the session itself, and what it decided carries into the visit's login.
#include "login/account_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>

#include "accounts/account_time.h"
#include "accounts/password.h"
#include "support/memory_line.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using testing::MemoryLine;
using testing::StoreFixture;

// Plays an SSH caller from the password answer to the end of the visit. A session is first asked
// whether it accepts the caller; a refused one gets endedBeforeSession, an accepted one
// beforeVisit and, once let in, afterVisit. The tests watch it through its log callback, its hash
// count and the board's counters. One walks a table of callers through that order, the other makes
// the password check itself fail.
constexpr std::chrono::seconds kGenerous(30);

// The rows share one user file, so the two that register use different handles, Gull and Tern.
// Counters and session are made anew for each row.
TEST(SshSession, ThePasswordCheckDecidesWhoIsInAndTheVisitTakesItsWord) {
  StoreFixture fixture;
  {
    HashLimiter hashes(fixture.dir.path + "/slots");
    ASSERT_EQ(fixture.open()->registerAccount(
                  {"Pilot", *hashPassword("tidewater", hashes, Clock::now() + kGenerous),
                   Charset::Auto, std::nullopt, utcSecondsNow()}),
              Registered::Added);
    // Pilot has called before, one day (86400 seconds) ago; the registering rows are told of a
    // first call instead.
    fixture.open()->recordVisit(Visit{newVisitId(), "Pilot", utcSecondsNow() - 86400});
  }
  struct Case {
    const char* name;
    const char* user;
    const char* password;  // nullptr: the client offers none
    bool storeDown;
    bool accepted;                  // by the connection, before the session
    unsigned long hashChecks;       // one a try, whatever the handle
    uint64_t refusedBeforeSession;  // a login refused, counted when the connection ends
    std::deque<std::string> keys;   // typed in the session
    bool letIn;                     // into the visit
    const char* handle;             // logged in as
    const char* told;               // read by the caller in the session
  } cases[] = {
      {"the right password",
       "pilot",
       "tidewater",
       false,
       true,
       1,
       0,
       {"\r"},
       true,
       "Pilot",
       "Welcome back, Pilot."},
      {"a wrong password", "Pilot", "guessed", false, false, 1, 1, {}, false, "", ""},
      {"an unknown handle", "Nobody", "guessed", false, false, 1, 1, {}, false, "", ""},
      {"new, with a password",
       "NEW",
       "anything",
       false,
       true,
       0,
       0,
       {"Gull\r", "seabird1\r", "seabird1\r", "a", "\r"},
       true,
       "Gull",
       "This is your first call."},
      {"new, without one",
       "new",
       nullptr,
       false,
       true,
       0,
       0,
       {"Tern\r", "seabird1\r", "seabird1\r", "a", "\r"},
       true,
       "Tern",
       "This is your first call."},
      {"no password for a handle", "Pilot", nullptr, false, false, 0, 0, {}, false, "", ""},
      {"a store that is down",
       "Pilot",
       "tidewater",
       true,
       true,
       0,
       0,
       {},
       false,
       "",
       kUserBaseDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountSettings settings;
    // Nothing here makes the directory "gone", so no store opens in it. The connection still
    // accepts, with no hash checked, and the caller reads the reason in the session.
    settings.usersFile = c.storeDown ? fixture.dir.path + "/gone/users.db" : fixture.path;
    BoardCounters counters;
    std::string logged;
    // The session holds on to logged by reference and to counters by pointer, so both are declared
    // before it and outlive it.
    AccountSession session = AccountSession::sshCaller(
        settings, "127.0.4.1", [&logged](const LogText& text) { logged += text.text() + "\n"; },
        &counters, Clock::now() + kGenerous);
    bool accepted = c.password == nullptr ? session.acceptsWithoutPassword(c.user)
                                          : session.acceptsPassword(c.user, c.password);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(session.hashChecks(), c.hashChecks);
    EXPECT_EQ(logged.find("guessed"), std::string::npos) << "a password in the log: " << logged;
    if (!accepted) {
      // This must come before loginsRefused is read. A wrong password then counts 1, a client that
      // offered none counts 0.
      session.endedBeforeSession();
      EXPECT_EQ(counters.loginsRefused, c.refusedBeforeSession);
      continue;
    }
    MemoryLine line;
    line.incoming = c.keys;
    LineCaller caller(line, false);
    VisitSetup setup;
    setup.hostData.displayDirectory = fixture.dir.path + "/";
    bool letIn = false;
    // A hangup leaves letIn false, and the row's checks below still run.
    try {
      letIn = session.beforeVisit(caller, setup);
    } catch (const CallerHangup&) {
    }
    EXPECT_EQ(letIn, c.letIn) << line.written;
    EXPECT_EQ(session.handle(), c.handle);
    // More than one key marks a registering row. Gull types five and expects 0 + 1 = 1 check;
    // Pilot types one and stays at the 1 from the connection.
    EXPECT_EQ(session.hashChecks(), c.hashChecks + (c.keys.size() > 1 ? 1 : 0))
        << "only a registration hashes again";
    EXPECT_EQ(line.written.find("Password"), std::string::npos) << "asked again: " << line.written;
    EXPECT_NE(line.written.find(c.told), std::string::npos) << line.written;
    EXPECT_EQ(counters.loginsAccepted, c.letIn ? 1u : 0u);
    if (letIn) session.afterVisit(CallEnd::Quit);
  }
}

TEST(SshSession, APasswordThatCannotBeCheckedIsRefusedAndSaysWhyWithoutThrowing) {
  // The check runs inside libssh's callback: nothing may be thrown through its C code.
  StoreFixture fixture;
  fixture.open();
  // A plain file takes the name of the hash slots beside the user file, so the check fails for
  // want of a slot and not for a wrong password.
  std::FILE* blocker = std::fopen((fixture.path + ".hash-slots").c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  AccountSettings settings;
  settings.usersFile = fixture.path;
  BoardCounters counters;
  std::string logged;
  AccountSession session = AccountSession::sshCaller(
      settings, "127.0.4.1", [&logged](const LogText& text) { logged += text.text() + "\n"; },
      &counters, Clock::now() + kGenerous);
  // Starts true so that a throw, which would skip the assignment, cannot pass for a refusal.
  bool accepted = true;
  EXPECT_NO_THROW(accepted = session.acceptsPassword("Pilot", "guessed"));
  EXPECT_FALSE(accepted);
  EXPECT_NE(logged.find("cannot check the password"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("guessed"), std::string::npos) << "a password in the log: " << logged;
}

}  // namespace
}  // namespace quorvex
