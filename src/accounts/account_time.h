// Stored times (UTC seconds) in the caller's local time: for the sysop's listing and for the
// last call the module sees.
#pragma once

#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "host/host_services.h"

namespace quorvex {

/// Seconds since the epoch, now: when a stored try, call or registration happens.
UtcSeconds utcSecondsNow();

/// "YYYY-MM-DD HH:MM" in local time, or "never".
std::string localTimeText(std::optional<UtcSeconds> time);

/// "Tuesday 22 December 2026 at 14:03" in local time; "" when time cannot be shown.
std::string localDateText(UtcSeconds time);

/// Sets user's last-call fields to previousCall in local time; never called (all zero) when
/// there is none or it lies outside the years the record holds (1900-2155).
void setLastCall(UserRecord& user, std::optional<UtcSeconds> previousCall);

}  // namespace quorvex
