// A caller's account around one visit: the login before it (or, over SSH, the password the
// connection asked for; in a door, the board's word for who the caller is), the visit counted
// after it. Every form with accounts hands it to the visit runner as the visit's hooks.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "accounts/hash_limiter.h"
#include "login/account_settings.h"
#include "login/login.h"
#include "visit/board_counters.h"
#include "visit/run_visit.h"

namespace quorvex {

/// The text a caller who takes longer than kLoginTime to log in reads as the line drops.
inline constexpr char kLoginTooLong[] = "The login took too long. Goodbye.";

class AccountSession : public VisitHooks {
 public:
  /// A caller from address who logs in (or registers) on the screen: telnet, the browser,
  /// the terminal. log takes what the sysop should know (the caller's node and address put
  /// first); logins and spooled visits are counted in counters (none: not counted).
  static AccountSession login(const AccountSettings& settings, std::string address, CallerLog log,
                              BoardCounters* counters = nullptr);
  /// An SSH caller from address, whose connection asks for the password before the session
  /// (acceptsWithoutPassword, acceptsPassword); checks wait for a hash slot until checksBy.
  static AccountSession sshCaller(const AccountSettings& settings, std::string address,
                                  CallerLog log, BoardCounters* counters, Deadline checksBy);
  /// A door's caller, named by the board in front: no login, the visit counted as visit in
  /// store (with no store, not at all).
  static AccountSession doorCaller(std::unique_ptr<AccountStore> store, DoorVisit visit,
                                   CallerLog log);

  /// SSH: true when user may in without a password: "new", who registers in the session.
  bool acceptsWithoutPassword(const std::string& user);
  /// SSH: checks user's password as the login does; true lets the caller in: the right
  /// password, "new" (who registers), or a store that cannot be reached (the session tells
  /// the caller so). A refusal pauses before it answers.
  bool acceptsPassword(const std::string& user, const std::string& password);
  /// SSH: the connection ended before the session; a caller refused a password counts as a
  /// login refused.
  void endedBeforeSession();
  /// The caller asked to register rather than log in (SSH's user "new").
  bool registering() const { return registering_; }
  /// The handle the caller logged in with; empty until then, and in a door.
  const std::string& handle() const { return login_.account.handle; }
  /// Password hashes this session has checked: one a try, whatever the handle.
  unsigned long hashChecks() const { return hashes_ ? hashes_->taken() : 0; }

  /// Logs the caller in (or takes the login their connection did, or the door's caller as
  /// the board names them); their previous call and character set go into setup.
  bool beforeVisit(LineCaller& caller, VisitSetup& setup) override;
  /// Counts the visit for the caller's handle: whatever way it ended, once.
  void afterVisit(CallEnd end) override;

 private:
  enum class Mode { Login, Ssh, Door };
  AccountSession(Mode mode, AccountSettings settings, std::string address, CallerLog log,
                 BoardCounters* counters)
      : mode_(mode),
        settings_(std::move(settings)),
        address_(std::move(address)),
        log_(std::move(log)),
        counters_(counters) {}

  /// Opens the account store unless it is open; false, with why in error, when it cannot be.
  bool openStore(std::string& error);
  /// The limiter every password hash of this session waits on.
  HashLimiter& hashes();
  /// Logs the caller in or registers them, within kLoginTime.
  void logInOrRegister(LineCaller& caller);
  /// Keeps the character set the caller chose at the login for later calls.
  void keepCharset(Charset charset);
  /// Counts the door's visit, as the board named its caller.
  void recordDoorVisit();

  Mode mode_;
  AccountSettings settings_;
  std::string address_;
  CallerLog log_;
  BoardCounters* counters_;
  std::unique_ptr<AccountStore> store_;
  std::optional<HashLimiter> hashes_;
  Deadline checksBy_ = Deadline::max();  // SSH: how long a password check may wait for a slot
  LoginResult login_;
  /// SSH: the connection logged the caller in before the session; this stands for the login.
  std::optional<LoginResult> loggedInBefore_;
  bool registering_ = false;
  int wrongPasswords_ = 0;  // SSH: passwords refused before the session
  std::optional<DoorVisit> doorVisit_;
  Visit visit_;  // the id and start are fixed when the visit begins, for any retry
  bool visiting_ = false;
};

}  // namespace quorvex
