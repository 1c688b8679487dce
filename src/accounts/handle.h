// A caller's handle: what may be one, and the folded key that makes handles unique regardless
// of letter case in every store alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

/// The longest handle, in characters.
inline constexpr size_t kMaxHandleLength = 30;

/// Why text cannot be a handle (a message for the caller or sysop), or nothing when it can.
/// The message never quotes the text: callers sometimes type their password there.
std::optional<std::string> handleProblem(std::string_view text);

/// The key a handle is unique by: ASCII letters in lower case, everything else as it is.
std::string foldHandle(std::string_view handle);

}  // namespace quorvex
