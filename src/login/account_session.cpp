#include "login/account_session.h"

#include "accounts/account_time.h"
#include "login/welcome_back.h"
#include "login/welcome_screen.h"

namespace quorvex {

bool AccountSession::openStore(std::string& error) {
  if (store) return true;
  try {
    store = openAccountStore(*options.usersFile, options.spoolFile, error);
  } catch (const StoreError& failure) {
    error = failure.what();
  }
  return store != nullptr;
}

void AccountSession::logInOrRegister(LineCaller& caller) {
  HashLimiter hashes(hashSlotDirectoryFor(*options.usersFile, options.spoolFile));
  LoginRules rules;
  rules.newUsers = !options.noNewUsers;
  // The login's own time, apart from any the visit has; the welcome back is not part of it.
  caller.beginStage(Clock::now() + kLoginTime, kLoginTooLong);
  login = registering ? registerNewCaller(caller, *store, hashes, rules, address, log)
                      : logIn(caller, *store, hashes, rules, address, log);
  caller.endStage();
}

bool AccountSession::beforeVisit(LineCaller& caller, VisitSetup& setup) {
  if (doorVisit) {
    visiting = true;
    return true;
  }
  std::string error;
  if (!openStore(error)) {
    caller.say(kUserBaseDown);
    log("the user base is not reachable: " + boardText(error));
    return false;
  }
  showWelcome(caller, options.boardName, setup.hostData);
  if (loggedInBefore) {
    login = *loggedInBefore;
  } else {
    logInOrRegister(caller);
  }
  if (login.outcome != LoginOutcome::LoggedIn) {
    if (counters != nullptr) ++counters->loginsRefused;
    log(login.logText);
    return false;
  }
  if (counters != nullptr) ++counters->loginsAccepted;
  log(login.logText);
  setLastCall(setup.hostData.user, login.account.previousCall);
  const bool terminalCp437 = setup.cp437;  // what the terminal's type says
  auto apply = [&](Charset charset) {
    if (options.charset != Charset::Auto) return;  // the sysop's --charset decides for every caller
    setup.cp437 = charset == Charset::Auto ? terminalCp437 : charset == Charset::Cp437;
    caller.useCp437(setup.cp437);
  };
  apply(login.account.charset);
  visit = Visit{newVisitId(), login.account.handle, utcSecondsNow()};
  visiting = true;
  try {
    holdWelcomeBack(caller, welcomeBackText(login.account.handle, login.account.previousCall),
                    [&](Charset charset) {
                      apply(charset);
                      keepCharset(charset);
                    });
  } catch (const CallerHangup&) {
    afterVisit(CallEnd::Hangup);  // logged in: the visit counts however short
    throw;
  }
  return true;
}

void AccountSession::keepCharset(Charset charset) {
  try {
    store->setCharset(login.account.handle, charset);
    log("character set of " + callerText(login.account.handle) + " set to " +
        boardText(charsetName(charset)));
  } catch (const StoreError& failure) {
    log("the character set of " + callerText(login.account.handle) +
        " was not kept: " + boardText(failure.what()));
  }
}

void AccountSession::recordDoorVisit() {
  try {
    store->recordDoorVisit(*doorVisit);
  } catch (const StoreError& failure) {
    log("the visit was not recorded: " + boardText(failure.what()));
  }
}

void AccountSession::afterVisit(CallEnd) {
  if (!visiting || !store) return;
  visiting = false;
  if (doorVisit) {
    recordDoorVisit();
    return;
  }
  try {
    if (store->recordVisit(visit) == VisitRecorded::Spooled) {
      if (counters != nullptr) {
        ++counters->databaseErrors;
        ++counters->spoolLength;
      }
      log("the visit of " + callerText(visit.handle) +
          " waits in the spool: the user base is not reachable");
    }
  } catch (const StoreError& failure) {
    if (counters != nullptr) ++counters->databaseErrors;
    log("the visit of " + callerText(visit.handle) +
        " was not recorded: " + boardText(failure.what()));
  }
}

}  // namespace quorvex
