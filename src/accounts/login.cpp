/*
 * Runs the login and registration dialogues with a caller, and checks a handle and password handed
 * over together. A Login object carries one call's caller, store, limiter and rules: logIn goes
 * from the handle to its password or, for an unknown handle, to registration, while
 * registerNewCaller goes straight to registration. Wrong passwords are counted in the store by
 * handle, not in the dialogue, and the store also answers whether a handle is locked. A StoreError
 * becomes the outcome StoreDown; otherwise a dialogue returns LoggedIn, or Refused with a reason
 * text.
 */
#include "accounts/login.h"

#include <ctime>

#include "accounts/charset_question.h"
#include "accounts/handle.h"
#include "accounts/password.h"
#include "host/host_services.h"

namespace quorvex {

UtcSeconds utcSecondsNow() {
  return static_cast<UtcSeconds>(std::time(nullptr));
}

namespace {

// The same 128 as kMaxPasswordBytes, above which hashPassword throws.
constexpr int kLongestPassword = 128;

enum class PasswordAttempt { Match, Wrong, Locked, Timeout };

/// One password for account: a wrong one counts toward the handle's lock-out (Locked once
/// it is locked) and is logged, whichever way the caller came in.
PasswordAttempt tryPassword(AccountStore& store, HashLimiter& hashes, const Account& account,
                            const std::string& password, const std::string& address,
                            Deadline deadline, const std::function<void(const std::string&)>& log) {
  PasswordCheck check = verifyPassword(account.passwordHash, password, hashes, deadline);
  if (check == PasswordCheck::Match) return PasswordAttempt::Match;
  // Without a hash slot the password was never judged, so a timeout returns before the failure is
  // recorded and cannot help lock the handle.
  if (check == PasswordCheck::Timeout) return PasswordAttempt::Timeout;
  store.recordLoginFailure(account.handle, utcSecondsNow());
  log("wrong password for " + account.handle + " from " + address);
  // Asked after recording, so the failure just counted can itself be the one that reports Locked.
  return store.lockedUntil(account.handle, utcSecondsNow()) ? PasswordAttempt::Locked
                                                            : PasswordAttempt::Wrong;
}

// Holds references only, so it must not outlive the arguments of the call that built it; both
// entry points keep it on the stack while the dialogue runs.
struct Login {
  LineCaller& caller;
  AccountStore& store;
  HashLimiter& hashes;
  const LoginRules& rules;
  const std::string& address;
  const std::function<void(const std::string&)>& log;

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
  Deadline hashDeadline() const { return caller.giveUpAt; }

  LoginResult refused(const std::string& why) { return {LoginOutcome::Refused, {}, why}; }
  LoginResult withPassword(const Account& account);
  LoginResult registerHandle(const std::string& handle);
  LoginResult run();
  LoginResult registerOnly();
};

// Asks up to passwordTries times. With 3, a third wrong password leads to the goodbye, unless the
// store reports the lock sooner, which ends the call at once.
LoginResult Login::withPassword(const Account& account) {
  for (int attempt = 1; attempt <= rules.passwordTries; ++attempt) {
    std::string password = askSecret("Password: ");
    PasswordAttempt tried =
        tryPassword(store, hashes, account, password, address, hashDeadline(), log);
    if (tried == PasswordAttempt::Match) {
      return {LoginOutcome::LoggedIn, account, "login " + account.handle};
    }
    if (tried == PasswordAttempt::Timeout)
      return refused("login timed out waiting to check a password");
    // Wrong and Locked both wait here before anything is said, so every failed guess costs the
    // pause.
    caller.pause(static_cast<int32_t>(rules.failurePause.count()));
    if (tried == PasswordAttempt::Locked) {
      say("Too many wrong passwords for this handle: it is locked for a while.\r\n");
      return refused("handle " + account.handle + " locked after too many wrong passwords");
    }
    say("Wrong password.");
  }
  say("Goodbye.\r\n");
  return refused(std::to_string(rules.passwordTries) + " wrong passwords for " + account.handle);
}

// Expects a handle that passed handleProblem and was not found in the store. The address limit is
// looked at first, before the caller is asked for a password that could not be used.
LoginResult Login::registerHandle(const std::string& handle) {
  if (store.registrationsFrom(address, utcSecondsNow()) >= rules.registrationsPerHour) {
    say("Your address has registered enough new handles for now. Please call again later.\r\n");
    return refused("registration limit reached for " + address);
  }
  std::string password;
  // Rejected passwords and mismatched repeats share one count: with 3 tries, one short password
  // and two differing pairs end the call when attempt reaches 3.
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
  // Hashed once, after both entries agree, so abandoned tries take no slot. Nothing has been
  // stored yet, and a timeout here leaves no account behind.
  std::optional<std::string> hash = hashPassword(password, hashes, hashDeadline());
  if (!hash) return refused("login timed out waiting to hash a password");
  caller.put("\r\n");
  Charset charset = askCharset(caller);
  Registration registration{handle,  *hash,           charset,
                            address, utcSecondsNow(), rules.registrationsPerHour};
  // The store has the last word: while the caller was typing, another session may have taken the
  // handle or used up the address's registrations, so both earlier answers may be stale. The limit
  // travels in the registration for that reason.
  switch (store.registerAccount(registration)) {
    case Registered::Added:
      break;
    case Registered::HandleTaken:
      say("Someone took that handle a moment ago. Please call again.\r\n");
      return refused("a handle registered twice at once");
    case Registered::AddressLimit:
      say("Your address has registered enough new handles for now. Please call again later.\r\n");
      return refused("registration limit reached for " + address);
  }
  log("registered " + handle + " from " + address);
  // Filled from what was just registered rather than read back from the store; only the handle and
  // charset are set, and the password hash is not passed on.
  Account account;
  account.handle = handle;
  account.charset = charset;
  return {LoginOutcome::LoggedIn, account, "login " + handle + " (new)"};
}

// Each turn uses up one of handlesPerCall, whether the handle was malformed, unknown on a board
// closed to new callers, or declined at the registration question. An empty line leaves at once.
LoginResult Login::run() {
  for (int tried = 0; tried < rules.handlesPerCall; ++tried) {
    std::string handle = ask("Handle (Enter alone hangs up): ", static_cast<int>(kMaxHandleLength));
    if (handle.empty()) return refused("left at the login");
    if (std::optional<std::string> problem = handleProblem(handle)) {
      say(*problem);
      continue;
    }
    // Checked before the account is looked up and before a password is asked for, so a locked
    // handle costs no hash and even the right password does not get in.
    if (store.lockedUntil(handle, utcSecondsNow())) {
      say("This handle is locked for a while after too many wrong passwords. Please call again "
          "later.\r\n");
      return refused("a locked handle was refused");
    }
    // The password dialogue's result is final: a caller who fails there does not come back to the
    // handle question.
    if (std::optional<Account> account = store.find(handle)) return withPassword(*account);
    if (!rules.newUsers) {
      say("There is no caller of that name, and this board takes no new callers.");
      continue;
    }
    say("There is no caller of that name. Register it as your handle?  Y)es, N)o [Y]: ");
    if (caller.askKey("YN", 'Y') == 'Y') return registerHandle(handle);
  }
  say("Goodbye.\r\n");
  return refused(std::to_string(rules.handlesPerCall) + " handles tried");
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
    // An early answer that saves the caller the password questions. It reserves nothing;
    // registerAccount still reports HandleTaken if someone else gets there first.
    if (store.find(handle)) {
      say("That handle is taken. Please choose another.");
      continue;
    }
    return registerHandle(handle);
  }
  say("Goodbye.\r\n");
  return refused(std::to_string(rules.handlesPerCall) + " handles tried");
}

/// Runs one of the login's dialogues, turning a store that fails into the caller's notice.
template <class Dialogue>
LoginResult guarded(Login& login, Dialogue dialogue) {
  // Only StoreError is turned into a result. The plain std::runtime_error that the hash limiter or
  // hashPassword throws passes through to the code that started the login.
  try {
    return dialogue();
  } catch (const StoreError& error) {
    login.caller.say(kUserBaseDown);
    login.log(std::string("the user base is not reachable: ") + error.what());
    return {LoginOutcome::StoreDown, {}, "user base not reachable"};
  }
}

}  // namespace

// One attempt without a dialogue: nothing is shown, no pause is made and the outcome is left to
// the code calling it. A wrong password still counts toward the same lock-out as one typed at the
// prompt, since both go through tryPassword.
LoginResult checkPassword(AccountStore& store, HashLimiter& hashes, const std::string& handle,
                          const std::string& password, const std::string& address,
                          Deadline deadline, const std::function<void(const std::string&)>& log) {
  try {
    // A malformed, locked or unknown handle gets the same reason text, so the result does not tell
    // which it was. The handle is checked first, so a malformed one never reaches the store.
    if (handleProblem(handle) || store.lockedUntil(handle, utcSecondsNow())) {
      return {LoginOutcome::Refused, {}, "a login was refused"};
    }
    std::optional<Account> account = store.find(handle);
    if (!account) return {LoginOutcome::Refused, {}, "a login was refused"};
    switch (tryPassword(store, hashes, *account, password, address, deadline, log)) {
      case PasswordAttempt::Match:
        return {LoginOutcome::LoggedIn, *account, "login " + account->handle};
      case PasswordAttempt::Timeout:
        return {LoginOutcome::Refused, {}, "login timed out waiting to check a password"};
      case PasswordAttempt::Locked:
        return {LoginOutcome::Refused,
                {},
                "handle " + account->handle + " locked after too many wrong passwords"};
      // Leaves the switch for the wrong-password refusal below it.
      case PasswordAttempt::Wrong:
        break;
    }
    return {LoginOutcome::Refused, {}, "wrong password for " + account->handle};
  } catch (const StoreError& error) {
    log(std::string("the user base is not reachable: ") + error.what());
    return {LoginOutcome::StoreDown, {}, "user base not reachable"};
  }
}

LoginResult registerNewCaller(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                              const LoginRules& rules, const std::string& address,
                              const std::function<void(const std::string&)>& log) {
  Login login{caller, store, hashes, rules, address, log};
  // The dialogue runs inside guarded, so a StoreError from any step of it reaches the caller as a
  // notice.
  return guarded(login, [&] { return login.registerOnly(); });
}

LoginResult logIn(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                  const LoginRules& rules, const std::string& address,
                  const std::function<void(const std::string&)>& log) {
  Login login{caller, store, hashes, rules, address, log};
  return guarded(login, [&] { return login.run(); });
}

}  // namespace quorvex
