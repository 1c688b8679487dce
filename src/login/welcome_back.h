// The first thing a caller reads after logging in: when they last called. It stays on the
// screen until Enter or a short moment, so the menu's clear screen never wipes it unseen.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "caller/line_caller.h"

namespace quorvex {

/// How long the welcome-back line stays without Enter.
inline constexpr std::chrono::milliseconds kWelcomeBackHold{5000};

inline constexpr char kFirstCall[] = "This is your first call.";
inline constexpr char kWelcomeBackKeys[] =
    "Press Enter to go on, or C to change the characters your terminal shows.";

/// "Welcome back, HANDLE. Your last call was DAY D MONTH YEAR at HH:MM." in local time, or
/// kFirstCall when there was none.
std::string welcomeBackText(const std::string& handle, std::optional<UtcSeconds> previousCall);

/// Shows text and holds it for Enter or hold; C asks for the character set again, and
/// changed(charset) applies and keeps the choice before the line is held once more.
void holdWelcomeBack(LineCaller& caller, const std::string& text, std::chrono::milliseconds hold,
                     const std::function<void(Charset)>& changed);

}  // namespace quorvex
