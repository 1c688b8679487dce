// A caller's account around one visit: the login before it (or, in a door, the board's word
// for who the caller is), the visit counted after it. Every form with accounts hands it to
// the visit runner as the visit's hooks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "login/login.h"
#include "login/welcome_back.h"
#include "options/host_options.h"
#include "visit/board_counters.h"
#include "visit/run_visit.h"

namespace quorvex {

/// The text a caller who takes longer than kLoginTime to log in reads as the line drops.
inline constexpr char kLoginTooLong[] = "The login took too long. Goodbye.";

struct AccountSession : VisitHooks {
  /// For a caller from address, with the store named by options.usersFile; log takes what
  /// the sysop should know (the caller's node and address put first).
  AccountSession(const HostOptions& options, std::string address, CallerLog log)
      : options(options), address(std::move(address)), log(std::move(log)) {}

  /// Opens the account store unless it is open; false, with why in error, when it cannot be.
  bool openStore(std::string& error);
  /// Logs the caller in (or takes the login their connection did, or the door's caller as
  /// the board names them); their previous call and character set go into setup.
  bool beforeVisit(LineCaller& caller, VisitSetup& setup) override;
  /// Counts the visit for the caller's handle: whatever way it ended, once.
  void afterVisit(CallEnd end) override;

  /// Keeps the character set the caller chose at the login for later calls.
  void keepCharset(Charset charset);

  const HostOptions& options;
  std::string address;
  CallerLog log;
  std::unique_ptr<AccountStore> store;
  LoginResult login;
  /// The caller's connection logged them in before the session (SSH): this stands for the login.
  std::optional<LoginResult> loggedInBefore;
  /// The caller asked to register rather than log in (SSH's user "new").
  bool registering = false;
  /// A door's caller, named by the board in front: no login, the visit counted as this
  /// (with no store, not at all).
  std::optional<DoorVisit> doorVisit;
  Visit visit;  // the id and start are fixed when the visit begins, for any retry
  bool visiting = false;
  BoardCounters* counters = nullptr;  // the listener's: logins and spooled visits counted

 private:
  /// Logs the caller in or registers them, within kLoginTime.
  void logInOrRegister(LineCaller& caller);
  /// Counts the door's visit, as the board named its caller.
  void recordDoorVisit();
};

}  // namespace quorvex
