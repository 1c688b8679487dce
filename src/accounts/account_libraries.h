// The libraries a user base needs, opened by a listener before it starts its nodes, so that
// the sysop hears at start-up of one that is missing rather than from callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

/// Opens what the user base users (a file, or a PostgreSQL URI with its spool) needs; why one
/// cannot be opened, naming its package, or nothing.
std::optional<std::string> openAccountLibraries(std::string_view users);

}  // namespace quorvex
