// The name this machine goes by, for the log lines of several machines merged into one.
#pragma once

#include <string>

namespace quorvex {

/// This machine's host name, "localhost" when it has none.
std::string hostName();

}  // namespace quorvex
