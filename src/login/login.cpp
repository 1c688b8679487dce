/*
 * Takes a caller from a handle to a LoginResult, either by asking on the line or with one password
 * already in hand. The two dialogues run on a Login inside guarded, so a StoreError from their
 * steps ends as StoreDown. Login::run goes on to withPassword for a handle the store finds and to
 * registerHandle for a new one, while registerOnly goes on to registerHandle alone. Passwords of
 * existing accounts are checked through tryPassword, in withPassword as in checkPassword, which
 * asks nothing and catches StoreError itself.
 */
#include "login/login.h"

#include "accounts/account_time.h"
#include "accounts/handle.h"
#include "accounts/password.h"
#include "host/host_services.h"
#include "login/charset_question.h"
#include "login/password_login.h"

namespace quorvex {
namespace {

// Handed to readSecret for new and existing passwords alike; a lower value would keep callers with
// longer passwords from typing them in full.
constexpr int kLongestPassword = 128;

/// The log's words for a handle held back from the caller's address.
LogText heldBackLog(const std::string& handle, bool knownAddress) {
  return "handle " + callerText(handle) + " locked: too many wrong passwords from " +
         (knownAddress ? LogText("there") : LogText("addresses it has not logged in from"));
}

// Holds references only, so whatever it is built from must outlive it; logIn and registerNewCaller
// each build one on the stack for a single call.
struct Login {
  LineCaller& caller;
  AccountStore& store;
  HashLimiter& hashes;
  const LoginRules& rules;
  const std::string& address;
  const CallerLog& log;

  // Starts a new line but does not end it, so the cursor stays behind a question; a last message
  // has to bring its own line end.
  void say(const std::string& text) { caller.put("\r\n" + text); }
  std::string ask(const std::string& question, int maxLength) {
    say(question);
    return caller.readLine(maxLength, kLineAnyText);
  }
  std::string askSecret(const std::string& question) {
    say(question);
    return caller.readSecret(kLongestPassword);
  }
  /// The deadline the hashing may wait for a free slot: the login's own.
  Deadline hashDeadline() const { return caller.endsAt(); }

  LoginResult refused(const LogText& why) { return {LoginOutcome::Refused, {}, why}; }
  /// Tells the caller tries for handle are held back until until, and why.
  LoginResult heldBack(const std::string& handle, UtcSeconds until, bool knownAddress,
                       const std::string& after);
  LoginResult withPassword(const Account& account);
  LoginResult registerHandle(const std::string& handle);
  LoginResult run();
  LoginResult registerOnly();
};

LoginResult Login::heldBack(const std::string& handle, UtcSeconds until, bool knownAddress,
                            const std::string& after) {
  say(heldBackText(until, knownAddress, utcSecondsNow()) + after + "\r\n");
  return refused(heldBackLog(handle, knownAddress));
}

// Asks up to rules.passwordTries times and leaves early on every verdict but Wrong. With
// passwordTries at 3, the third wrong password still gets its log line, pause and lock-out check
// before the goodbye.
LoginResult Login::withPassword(const Account& account) {
  for (int attempt = 1; attempt <= rules.passwordTries; ++attempt) {
    std::string password = askSecret("Password: ");
    PasswordAttempt tried =
        tryPassword(store, hashes, account.handle, password, address, hashDeadline());
    switch (tried.verdict) {
      case PasswordVerdict::Accepted:
        return {LoginOutcome::LoggedIn, tried.account, "login " + callerText(account.handle)};
      case PasswordVerdict::Timeout:
        return refused("login timed out waiting to check a password");
      case PasswordVerdict::UnknownHandle:
        say("There is no caller of that name any more.\r\n");
        return refused("a handle removed during its login");
      case PasswordVerdict::HeldBack:
        // tryPassword gives HeldBack only when it has set heldUntil, so there is a value to read
        // here.
        return heldBack(account.handle, *tried.heldUntil, tried.knownAddress,
                        " The password you typed was not checked.");
      case PasswordVerdict::Wrong:
        break;
    }
    log("wrong password for " + callerText(account.handle));
    caller.pause(static_cast<int32_t>(rules.failurePause.count()));
    // Looked up again because the try just counted may be the one that locks the handle; the
    // caller then hears of it now, not after typing another password that would go unchecked.
    LockOut lockOut = store.lockOut(account.handle, address, utcSecondsNow());
    if (lockOut.until) return heldBack(account.handle, *lockOut.until, lockOut.knownAddress, "");
    say("Wrong password.");
  }
  say("Goodbye.\r\n");
  return refused(boardText(rules.passwordTries) + " wrong passwords for " +
                 callerText(account.handle));
}

LoginResult Login::registerHandle(const std::string& handle) {
  // An early answer that spares the caller the questions below. The same limit travels in the
  // Registration, since registerAccount can still answer AddressLimit once they are done.
  if (store.registrationsFrom(address, utcSecondsNow()) >= rules.registrationsPerHour) {
    say("Your address has registered enough new handles for now. Please call again later.\r\n");
    return refused("registration limit reached");
  }
  std::string password;
  // Counts failed rounds, whether the password broke the rules or the two entries differed. With
  // passwordTries at 3, rounds 0, 1 and 2 ask, and attempt 3 ends the call before another
  // question.
  for (int attempt = 0;; ++attempt) {
    if (attempt == rules.passwordTries) {
      say("Goodbye.\r\n");
      return refused("registration abandoned");
    }
    password = askSecret("Choose a password (at least 6 characters): ");
    if (std::optional<std::string> problem = newPasswordProblem(password)) {
      say(*problem);
      continue;
    }
    if (askSecret("Type it again: ") == password) break;
    say("The two passwords differ.");
  }
  std::optional<std::string> hash = hashPassword(password, hashes, hashDeadline());
  if (!hash) return refused("login timed out waiting to hash a password");
  caller.put("\r\n");
  // Asked before the account is stored, so a caller who hangs up at this question leaves no
  // account behind.
  Charset charset = askCharset(caller);
  Registration registration{handle,  *hash,           charset,
                            address, utcSecondsNow(), rules.registrationsPerHour};
  // The handle was free when run or registerOnly looked it up, but the caller has answered several
  // questions since, so registerAccount has the last word.
  switch (store.registerAccount(registration)) {
    case Registered::Added:
      break;
    case Registered::HandleTaken:
      say("Someone took that handle a moment ago. Please call again.\r\n");
      return refused("a handle registered twice at once");
    case Registered::AddressLimit:
      say("Your address has registered enough new handles for now. Please call again later.\r\n");
      return refused("registration limit reached");
  }
  log("registered " + callerText(handle));
  // Filled in by hand, not read back from the store: only handle and charset are set, and the
  // other fields keep their defaults.
  Account account;
  account.handle = handle;
  account.charset = charset;
  return {LoginOutcome::LoggedIn, account, "login " + callerText(handle) + " (new)"};
}

// A handle that breaks the rules, an unknown one on a board that takes no new callers and a
// declined registration each use up one of handlesPerCall. A known handle ends the loop, because
// the result of withPassword is returned as it is.
LoginResult Login::run() {
  for (int tried = 0; tried < rules.handlesPerCall; ++tried) {
    std::string handle = ask("Handle (Enter alone hangs up): ", static_cast<int>(kMaxHandleLength));
    if (handle.empty()) return refused("left at the login");
    if (std::optional<std::string> problem = handleProblem(handle)) {
      say(*problem);
      continue;
    }
    if (std::optional<Account> account = store.find(handle)) {
      // Said before the password is asked, so the caller need not type it in vain.
      LockOut lockOut = store.lockOut(handle, address, utcSecondsNow());
      if (lockOut.until) return heldBack(account->handle, *lockOut.until, lockOut.knownAddress, "");
      return withPassword(*account);
    }
    if (!rules.newUsers) {
      say("There is no caller of that name, and this board takes no new callers.");
      continue;
    }
    say("There is no caller of that name. Register it as your handle?  Y)es, N)o [Y]: ");
    if (caller.askKey("YN", 'Y') == 'Y') return registerHandle(handle);
  }
  say("Goodbye.\r\n");
  return refused(boardText(rules.handlesPerCall) + " handles tried");
}

LoginResult Login::registerOnly() {
  if (!rules.newUsers) {
    say("This board takes no new callers.\r\n");
    return refused("a new caller was refused: the board takes none");
  }
  for (int tried = 0; tried < rules.handlesPerCall; ++tried) {
    std::string handle =
        ask("Your new handle (Enter alone hangs up): ", static_cast<int>(kMaxHandleLength));
    if (handle.empty()) return refused("left at the registration");
    if (std::optional<std::string> problem = handleProblem(handle)) {
      say(*problem);
      continue;
    }
    // Unlike in run, a known handle does not lead to its password: the caller asked to register,
    // so the taken name just costs one of the tries.
    if (store.find(handle)) {
      say("That handle is taken. Please choose another.");
      continue;
    }
    return registerHandle(handle);
  }
  say("Goodbye.\r\n");
  return refused(boardText(rules.handlesPerCall) + " handles tried");
}

/// Runs one of the login's dialogues, turning a store that fails into the caller's notice.
template <class Dialogue>
LoginResult guarded(Login& login, Dialogue dialogue) {
  // Only StoreError is caught, so a CallerHangup passes through to whoever called logIn or
  // registerNewCaller.
  try {
    return dialogue();
  } catch (const StoreError& error) {
    login.caller.say(kUserBaseDown);
    login.log("the user base is not reachable: " + boardText(error.what()));
    return {LoginOutcome::StoreDown, {}, "user base not reachable"};
  }
}

}  // namespace

// Makes a single try and sends the caller nothing: the outcome goes back in the result. There is
// no pause or second question here, so another try means another call.
LoginResult checkPassword(AccountStore& store, HashLimiter& hashes, const std::string& handle,
                          const std::string& password, const std::string& address,
                          Deadline deadline, const CallerLog& log) {
  try {
    if (handleProblem(handle)) {
      verifyAgainstStandIn(password, hashes, deadline);  // as for any unknown handle
      return {LoginOutcome::Refused, {}, "a login was refused"};
    }
    PasswordAttempt tried = tryPassword(store, hashes, handle, password, address, deadline);
    switch (tried.verdict) {
      case PasswordVerdict::Accepted:
        return {LoginOutcome::LoggedIn, tried.account, "login " + callerText(tried.account.handle)};
      case PasswordVerdict::Timeout:
        return {LoginOutcome::Refused, {}, "login timed out waiting to check a password"};
      case PasswordVerdict::HeldBack: {
        // The caller is told no more than for a wrong password; the sysop is told why.
        LogText why = heldBackLog(tried.account.handle, tried.knownAddress);
        log(why);
        return {LoginOutcome::Refused, {}, why};
      }
      // The text leaves the handle out, as LoginResult asks for unknown handles, and matches the
      // one for a handle that breaks the rules.
      case PasswordVerdict::UnknownHandle:
        return {LoginOutcome::Refused, {}, "a login was refused"};
      case PasswordVerdict::Wrong:
        break;
    }
    // tryPassword fills in account before it checks the hash, so a wrong password is logged under
    // the handle of the account found.
    log("wrong password for " + callerText(tried.account.handle));
    return {LoginOutcome::Refused, {}, "wrong password for " + callerText(tried.account.handle)};
  } catch (const StoreError& error) {
    log("the user base is not reachable: " + boardText(error.what()));
    return {LoginOutcome::StoreDown, {}, "user base not reachable"};
  }
}

LoginResult registerNewCaller(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                              const LoginRules& rules, const std::string& address,
                              const CallerLog& log) {
  Login login{caller, store, hashes, rules, address, log};
  return guarded(login, [&] { return login.registerOnly(); });
}

LoginResult logIn(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                  const LoginRules& rules, const std::string& address, const CallerLog& log) {
  Login login{caller, store, hashes, rules, address, log};
  return guarded(login, [&] { return login.run(); });
}

}  // namespace quorvex
