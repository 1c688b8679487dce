// What a caller meets before the login: the board's name and its welcome screen.
#pragma once

#include <string>

#include "caller/line_caller.h"
#include "host/host_services.h"

namespace quorvex {

/// The display file's base name of the welcome screen (WELCOME.ANS, WELCOME.ASC).
inline constexpr char kWelcomeScreen[] = "WELCOME";

/// The board's name on a row of its own, then the welcome screen when the display directory
/// of hostData holds one, chosen and drawn as the module's screens are.
void showWelcome(LineCaller& caller, const std::string& boardName, const HostData& hostData);

}  // namespace quorvex
