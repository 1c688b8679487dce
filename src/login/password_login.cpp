#include "login/password_login.h"

#include "accounts/account_time.h"
#include "accounts/password.h"

namespace quorvex {

PasswordAttempt tryPassword(AccountStore& store, HashLimiter& hashes, std::string_view handle,
                            std::string_view password, const std::string& address,
                            Deadline deadline) {
  PasswordAttempt attempt;
  std::optional<Account> account = store.find(handle);
  if (!account) {
    // As long as a wrong password takes: the time of the answer says nothing of the handle.
    verifyAgainstStandIn(password, hashes, deadline);
    return attempt;
  }
  attempt.account = *account;
  GuessTicket ticket = store.reserveGuess(handle, address, utcSecondsNow());
  attempt.knownAddress = ticket.knownAddress;
  if (!ticket.granted) {
    // A handle held back costs as much too, or its quick answers would show that it exists.
    verifyAgainstStandIn(password, hashes, deadline);
    attempt.heldUntil = ticket.heldUntil;
    if (ticket.heldUntil) attempt.verdict = PasswordVerdict::HeldBack;
    return attempt;
  }
  switch (verifyPassword(account->passwordHash, password, hashes, deadline)) {
    case PasswordCheck::Match:
      store.guessSucceeded(ticket, handle, address, utcSecondsNow());
      attempt.verdict = PasswordVerdict::Accepted;
      break;
    case PasswordCheck::Timeout:
      store.releaseGuess(ticket);
      attempt.verdict = PasswordVerdict::Timeout;
      break;
    case PasswordCheck::Mismatch:
      attempt.verdict = PasswordVerdict::Wrong;  // the reserved try stays counted
      break;
  }
  return attempt;
}

std::string heldBackText(UtcSeconds until, bool knownAddress, UtcSeconds now) {
  // Rounds up to whole minutes: 60 seconds give 119 / 60 = 1, and 61 give 120 / 60 = 2. A lock
  // that has already run out reads as 1, never 0.
  UtcSeconds minutes = until > now ? (until - now + 59) / 60 : 1;
  return "This handle is locked for " + std::to_string(minutes) +
         (minutes == 1 ? " minute" : " minutes") +
         ": too many wrong passwords were tried for it from " +
         (knownAddress ? "your address." : "addresses it has not logged in from before.");
}

}  // namespace quorvex
