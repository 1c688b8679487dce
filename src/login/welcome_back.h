// The first thing a caller reads after logging in: when they last called. It stays on the
// screen until Enter, so the menu's clear screen never wipes it unseen and its C is not missed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "caller/line_caller.h"

namespace quorvex {

inline constexpr char kFirstCall[] = "This is your first call.";
inline constexpr char kWelcomeBackKeys[] =
    "Press Enter to go on, or C to change the characters your terminal shows.";

/// "Welcome back, HANDLE. Your last call was DAY D MONTH YEAR at HH:MM." in local time, or
/// kFirstCall when there was none.
std::string welcomeBackText(const std::string& handle, std::optional<UtcSeconds> previousCall);

/// Shows text and holds it for Enter (the idle limit still ends a silent call); C asks for the
/// character set again, and changed(charset) applies and keeps the choice before the line is
/// held once more.
void holdWelcomeBack(LineCaller& caller, const std::string& text,
                     const std::function<void(Charset)>& changed);

}  // namespace quorvex
