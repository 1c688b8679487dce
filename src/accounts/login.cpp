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

constexpr int kLongestPassword = 128;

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
};

LoginResult Login::withPassword(const Account& account) {
  for (int attempt = 1; attempt <= rules.passwordTries; ++attempt) {
    std::string password = askSecret("Password: ");
    PasswordCheck check = verifyPassword(account.passwordHash, password, hashes, hashDeadline());
    if (check == PasswordCheck::Match) {
      return {LoginOutcome::LoggedIn, account, "login " + account.handle};
    }
    if (check == PasswordCheck::Timeout)
      return refused("login timed out waiting to check a password");
    store.recordLoginFailure(account.handle, utcSecondsNow());
    log("wrong password for " + account.handle + " from " + address);
    caller.pause(static_cast<int32_t>(rules.failurePause.count()));
    if (store.lockedUntil(account.handle, utcSecondsNow())) {
      say("Too many wrong passwords for this handle: it is locked for a while.\r\n");
      return refused("handle " + account.handle + " locked after too many wrong passwords");
    }
    say("Wrong password.");
  }
  say("Goodbye.\r\n");
  return refused(std::to_string(rules.passwordTries) + " wrong passwords for " + account.handle);
}

LoginResult Login::registerHandle(const std::string& handle) {
  if (store.registrationsFrom(address, utcSecondsNow()) >= rules.registrationsPerHour) {
    say("Your address has registered enough new handles for now. Please call again later.\r\n");
    return refused("registration limit reached for " + address);
  }
  std::string password;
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
  Charset charset = askCharset(caller);
  Registration registration{handle,  *hash,           charset,
                            address, utcSecondsNow(), rules.registrationsPerHour};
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
  Account account;
  account.handle = handle;
  account.charset = charset;
  return {LoginOutcome::LoggedIn, account, "login " + handle + " (new)"};
}

LoginResult Login::run() {
  for (int tried = 0; tried < rules.handlesPerCall; ++tried) {
    std::string handle = ask("Handle (Enter alone hangs up): ", static_cast<int>(kMaxHandleLength));
    if (handle.empty()) return refused("left at the login");
    if (std::optional<std::string> problem = handleProblem(handle)) {
      say(*problem);
      continue;
    }
    if (store.lockedUntil(handle, utcSecondsNow())) {
      say("This handle is locked for a while after too many wrong passwords. Please call again "
          "later.\r\n");
      return refused("a locked handle was refused");
    }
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

}  // namespace

LoginResult logIn(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                  const LoginRules& rules, const std::string& address,
                  const std::function<void(const std::string&)>& log) {
  Login login{caller, store, hashes, rules, address, log};
  try {
    return login.run();
  } catch (const StoreError& error) {
    caller.say(kUserBaseDown);
    log(std::string("the user base is not reachable: ") + error.what());
    return {LoginOutcome::StoreDown, {}, "user base not reachable"};
  }
}

}  // namespace quorvex
