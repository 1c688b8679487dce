/*
 * Ties one login to one visit record. beforeVisit opens the store, runs the login and, on success,
 * fills visit and sets visiting; afterVisit passes that same visit to the same store. A failed
 * open or refused login returns false before visiting is set, so afterVisit then has nothing to
 * record.
 */
#include "accounts/account_session.h"

#include "accounts/account_time.h"
#include "standin/board_counters.h"

namespace quorvex {

bool AccountSession::beforeVisit(LineCaller& caller, CallSetup& setup) {
  std::string error;
  try {
    store = openAccountStore(*options.usersFile, options.spoolFile, error);
  } catch (const StoreError& failure) {
    error = failure.what();
  }
  if (!store) {
    caller.say(kUserBaseDown);
    log("the user base is not reachable: " + error);
    return false;
  }
  HashLimiter hashes(hashSlotDirectoryFor(*options.usersFile, options.spoolFile));
  LoginRules rules;
  rules.newUsers = !options.noNewUsers;
  Deadline before = caller.giveUpAt;
  // The login may shorten the caller's deadline but not extend it; the old deadline goes back
  // afterwards, or the visit itself would end at the login's limit.
  caller.giveUpAt = std::min(before, Clock::now() + kLoginTime);
  caller.timeUpText = "The login took too long. Goodbye.";
  login = logIn(caller, *store, hashes, rules, address, log);
  caller.giveUpAt = before;
  caller.timeUpText.clear();
  BoardCounters* counters = boardCounters();
  if (login.outcome != LoginOutcome::LoggedIn) {
    if (counters != nullptr) ++counters->loginsRefused;
    log(login.logText + " (" + address + ")");
    return false;
  }
  if (counters != nullptr) ++counters->loginsAccepted;
  log(login.logText + " from " + address);
  setLastCall(setup.hostData.user, login.account.previousCall);
  // A stored Auto leaves setup.cp437 as it was, and a character set given in the options outranks
  // the account's.
  if (!options.charsetGiven && login.account.charset != Charset::Auto) {
    setup.cp437 = login.account.charset == Charset::Cp437;
  }
  visit = Visit{newVisitId(), login.account.handle, utcSecondsNow()};
  visiting = true;
  return true;
}

void AccountSession::afterVisit(CallEnd) {
  if (!visiting || !store) return;
  // Cleared before the attempt, so a second call returns early even when recording throws.
  visiting = false;
  try {
    if (store->recordVisit(visit) == VisitRecorded::Spooled) {
      if (BoardCounters* counters = boardCounters()) {
        ++counters->databaseErrors;
        ++counters->spoolLength;
      }
      log("the visit of " + visit.handle + " waits in the spool: the user base is not reachable");
    }
  } catch (const StoreError& failure) {
    if (BoardCounters* counters = boardCounters()) ++counters->databaseErrors;
    log("the visit of " + visit.handle + " was not recorded: " + failure.what());
  }
}

}  // namespace quorvex
