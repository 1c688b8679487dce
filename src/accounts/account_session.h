// A caller's account around one visit: the login before it, the visit counted after it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "accounts/account_store.h"
#include "accounts/login.h"
#include "accounts/welcome_back.h"
#include "standin/call.h"
#include "standin/host_options.h"

namespace quorvex {

struct AccountSession : CallHooks {
  /// For a caller from address, with the store named by options.usersFile; log takes what
  /// the sysop should know.
  AccountSession(const HostOptions& options, std::string address,
                 std::function<void(const std::string&)> log)
      : options(options), address(std::move(address)), log(std::move(log)) {}

  /// Logs the caller in; their previous call and character set go into setup.
  bool beforeVisit(LineCaller& caller, CallSetup& setup) override;
  /// Counts the visit for the caller's handle: whatever way it ended, once.
  void afterVisit(CallEnd end) override;

  /// Keeps the character set the caller chose at the login for later calls.
  void keepCharset(Charset charset);

  const HostOptions& options;
  std::string address;
  std::function<void(const std::string&)> log;
  std::unique_ptr<AccountStore> store;
  LoginResult login;
  Visit visit;  // the id and start are fixed when the visit begins, for any retry
  bool visiting = false;
  std::chrono::milliseconds welcomeBackHold = kWelcomeBackHold;
};

}  // namespace quorvex
