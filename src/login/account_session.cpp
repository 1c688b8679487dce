/*
 * Carries a caller's account through one visit: the store is opened when first needed, the caller
 * is identified, and the visit is recorded afterwards. Over SSH the password methods run first and
 * leave their outcome in registering_ and loggedInBefore_, which the session reads instead of
 * asking again. A door's caller skips the login and brings a store and a visit along. visiting_
 * links the two hooks: beforeVisit() sets it once the caller is in, and afterVisit() does nothing
 * without it.
 */
#include "login/account_session.h"

#include <strings.h>

#include <exception>
#include <thread>

#include "accounts/account_time.h"
#include "login/welcome_back.h"
#include "login/welcome_screen.h"

namespace quorvex {
namespace {

/// The SSH user name that asks for the board's registration instead of a login.
bool asksToRegister(const std::string& user) {
  // Case does not matter: "New" and "NEW" register too.
  return strcasecmp(user.c_str(), "new") == 0;
}

}  // namespace

AccountSession AccountSession::login(const AccountSettings& settings, std::string address,
                                     CallerLog log, BoardCounters* counters) {
  return AccountSession(Mode::Login, settings, std::move(address), std::move(log), counters);
}

AccountSession AccountSession::sshCaller(const AccountSettings& settings, std::string address,
                                         CallerLog log, BoardCounters* counters,
                                         Deadline checksBy) {
  AccountSession session(Mode::Ssh, settings, std::move(address), std::move(log), counters);
  session.checksBy_ = checksBy;
  return session;
}

AccountSession AccountSession::doorCaller(std::unique_ptr<AccountStore> store, DoorVisit visit,
                                          CallerLog log) {
  AccountSession session(Mode::Door, AccountSettings{}, "", std::move(log), nullptr);
  session.store_ = std::move(store);
  session.doorVisit_ = std::move(visit);
  return session;
}

// A StoreError ends as the same false as a null store. store_ then stays empty, so the next call
// tries to open it again.
bool AccountSession::openStore(std::string& error) {
  if (store_) return true;
  try {
    store_ = openAccountStore(settings_.usersFile, settings_.spoolFile, error);
  } catch (const StoreError& failure) {
    error = failure.what();
  }
  return store_ != nullptr;
}

HashLimiter& AccountSession::hashes() {
  // Built once and kept, so that hashChecks() covers all tries of the session.
  if (!hashes_) hashes_.emplace(hashSlotDirectoryFor(settings_.usersFile, settings_.spoolFile));
  return *hashes_;
}

bool AccountSession::acceptsWithoutPassword(const std::string& user) {
  registering_ = asksToRegister(user);
  return registering_;
}

bool AccountSession::acceptsPassword(const std::string& user, const std::string& password) {
  // Set anew on each try: a caller who first came as "new" and then gives a handle is no longer
  // registering.
  registering_ = asksToRegister(user);
  if (registering_) return true;
  std::string error;
  // A store that cannot be reached lets the caller in to be told so by the session.
  if (!openStore(error)) return true;
  LoginResult result;
  try {
    result = checkPassword(*store_, hashes(), user, password, address_, checksBy_, log_);
  } catch (const std::exception& failure) {
    // Called from libssh's C code, which nothing may be thrown through; the caller is
    // refused as for a wrong password, and the log says why.
    log_("cannot check the password: " + boardText(failure.what()));
    return false;
  }
  if (result.outcome == LoginOutcome::StoreDown) {
    // Dropping the store makes openStore() in beforeVisit() open a new one rather than return the
    // one that just failed.
    store_.reset();
    return true;
  }
  if (result.outcome == LoginOutcome::LoggedIn) {
    loggedInBefore_ = result;
    return true;
  }
  ++wrongPasswords_;
  std::this_thread::sleep_for(LoginRules{}.failurePause);
  return false;
}

void AccountSession::endedBeforeSession() {
  // Adds one per connection, however many passwords were wrong: three refusals still count as one
  // login refused.
  if (wrongPasswords_ > 0 && counters_ != nullptr) ++counters_->loginsRefused;
}

void AccountSession::logInOrRegister(LineCaller& caller) {
  LoginRules rules;
  rules.newUsers = settings_.newUsers;
  // The login's own time, apart from any the visit has; the welcome back is not part of it.
  caller.beginStage(Clock::now() + kLoginTime, kLoginTooLong);
  // Both branches dereference store_, so openStore() must have succeeded before this is called.
  login_ = registering_ ? registerNewCaller(caller, *store_, hashes(), rules, address_, log_)
                        : logIn(caller, *store_, hashes(), rules, address_, log_);
  caller.endStage();
}

bool AccountSession::beforeVisit(LineCaller& caller, VisitSetup& setup) {
  // The store may be null here; afterVisit() checks for that.
  if (mode_ == Mode::Door) {
    visiting_ = true;
    return true;
  }
  std::string error;
  if (!openStore(error)) {
    caller.say(kUserBaseDown);
    log_("the user base is not reachable: " + boardText(error));
    return false;
  }
  showWelcome(caller, settings_.boardName, setup.hostData);
  if (loggedInBefore_) {
    login_ = *loggedInBefore_;
  } else {
    // Over SSH too when the store was down at the password and is back: the login asks.
    logInOrRegister(caller);
  }
  if (login_.outcome != LoginOutcome::LoggedIn) {
    if (counters_ != nullptr) ++counters_->loginsRefused;
    log_(login_.logText);
    return false;
  }
  if (counters_ != nullptr) ++counters_->loginsAccepted;
  log_(login_.logText);
  setLastCall(setup.hostData.user, login_.account.previousCall);
  // Taken before apply() overwrites setup.cp437, so that Auto can return to it. With a UTF-8
  // terminal and an account set to Cp437, setup.cp437 becomes true; choosing Auto at the welcome
  // back makes it false again.
  const bool terminalCp437 = setup.cp437;  // what the terminal's type says
  auto apply = [&](Charset charset) {
    // The sysop's --charset decides for every caller.
    if (settings_.charset != Charset::Auto) return;
    setup.cp437 = charset == Charset::Auto ? terminalCp437 : charset == Charset::Cp437;
    caller.useCp437(setup.cp437);
  };
  apply(login_.account.charset);
  // Filled before the welcome back is held, because a hangup there already records this visit.
  visit_ = Visit{newVisitId(), login_.account.handle, utcSecondsNow()};
  visiting_ = true;
  try {
    holdWelcomeBack(caller, welcomeBackText(login_.account.handle, login_.account.previousCall),
                    [&](Charset charset) {
                      apply(charset);
                      // Kept for the account even when the sysop's setting made apply() do nothing
                      // for this call.
                      keepCharset(charset);
                    });
  } catch (const CallerHangup&) {
    // Recording here also clears visiting_, so a later afterVisit() cannot count the visit twice.
    afterVisit(CallEnd::Hangup);  // logged in: the visit counts however short
    throw;
  }
  return true;
}

void AccountSession::keepCharset(Charset charset) {
  // A failure here is logged and goes no further: the visit continues with the character set
  // chosen.
  try {
    store_->setCharset(login_.account.handle, charset);
    log_("character set of " + callerText(login_.account.handle) + " set to " +
         boardText(charsetName(charset)));
  } catch (const StoreError& failure) {
    log_("the character set of " + callerText(login_.account.handle) +
         " was not kept: " + boardText(failure.what()));
  }
}

void AccountSession::recordDoorVisit() {
  try {
    store_->recordDoorVisit(*doorVisit_);
  } catch (const StoreError& failure) {
    log_("the visit was not recorded: " + boardText(failure.what()));
  }
}

void AccountSession::afterVisit(CallEnd) {
  if (!visiting_ || !store_) return;
  // Cleared before the store is tried, so a visit whose recording fails is not attempted again by
  // another call.
  visiting_ = false;
  if (doorVisit_) {
    recordDoorVisit();
    return;
  }
  try {
    // A spooled visit raises both databaseErrors and spoolLength, as it still waits to be stored;
    // one that throws raises databaseErrors alone.
    if (store_->recordVisit(visit_) == VisitRecorded::Spooled) {
      if (counters_ != nullptr) {
        ++counters_->databaseErrors;
        ++counters_->spoolLength;
      }
      log_("the visit of " + callerText(visit_.handle) +
           " waits in the spool: the user base is not reachable");
    }
  } catch (const StoreError& failure) {
    if (counters_ != nullptr) ++counters_->databaseErrors;
    log_("the visit of " + callerText(visit_.handle) +
         " was not recorded: " + boardText(failure.what()));
  }
}

}  // namespace quorvex
