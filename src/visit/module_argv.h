// The module's command line, as every form of the host and the board check give it.
#pragma once

#include <string>
#include <vector>

namespace quorvex {

/// The module's argv: its path, then the arguments the sysop gave it (after the first --).
std::vector<std::string> moduleArgv(const std::string& modulePath,
                                    const std::vector<std::string>& arguments);

}  // namespace quorvex
