// The login a network caller meets before the bulletins: a handle, then its password, or a
// new handle registered on the spot.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "accounts/hash_limiter.h"
#include "caller/line_caller.h"
#include "log/log_text.h"
#include "login/password_login.h"

namespace quorvex {

/// Read by every caller when the account store cannot be reached.
inline constexpr char kUserBaseDown[] =
    "The user base is not reachable right now. Please call again later.";

/// How long the whole login may take from the connection.
inline constexpr auto kLoginTime = std::chrono::seconds(60);

struct LoginRules {
  bool newUsers = true;                          // an unknown handle may register
  int registrationsPerHour = 3;                  // from one address
  int handlesPerCall = 3;                        // handles one connection may try
  int passwordTries = 3;                         // wrong passwords before the connection ends
  std::chrono::milliseconds failurePause{2000};  // after each wrong password
};

enum class LoginOutcome { LoggedIn, Refused, StoreDown };

struct LoginResult {
  LoginOutcome outcome = LoginOutcome::Refused;
  Account account;  // LoggedIn: the caller's account as it was before this visit
  LogText logText;  // for the log: never a password, never an unknown handle's text
};

/// Runs the login on caller (a CallerHangup goes through) for a caller from address; log
/// (which puts the caller's node and address first) gets what the sysop should know as it
/// happens.
LoginResult logIn(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                  const LoginRules& rules, const std::string& address, const CallerLog& log);

/// Checks one password for handle as the login checks it, for a caller whose connection
/// asked for it before the session (SSH): the try is reserved under the same lock-out before
/// the hash is checked, a wrong password and a locked handle are logged; log gets what the
/// sysop should know.
LoginResult checkPassword(AccountStore& store, HashLimiter& hashes, const std::string& handle,
                          const std::string& password, const std::string& address,
                          Deadline deadline, const CallerLog& log);

/// Registers a new handle on caller, who asked to register rather than log in (SSH's user
/// "new"): the handle, its password twice and the character set, as at the login.
LoginResult registerNewCaller(LineCaller& caller, AccountStore& store, HashLimiter& hashes,
                              const LoginRules& rules, const std::string& address,
                              const CallerLog& log);

}  // namespace quorvex
