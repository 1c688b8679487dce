// What a caller meets before the login: the board's name and its welcome screen.
#pragma once

#include <string>
#include <vector>

#include "caller/line_caller.h"
#include "config/finding.h"
#include "host/file_system.h"
#include "host/host_services.h"

namespace quorvex {

/// The display file's base name of the welcome screen (WELCOME.ANS, WELCOME.ASC).
inline constexpr char kWelcomeScreen[] = "WELCOME";

/// The board's name on a row of its own, then the welcome screen when the display directory
/// of hostData holds one, chosen and drawn as the module's screens are.
void showWelcome(LineCaller& caller, const std::string& boardName, const HostData& hostData);

/// For the board check: which welcome screen callers read before their handle (shown only on
/// a board with accounts), or that there is none, or that one is never shown.
std::vector<Finding> welcomeScreenFindings(FileSystem& files, const std::string& displayDirectory,
                                           bool accounts);

}  // namespace quorvex
