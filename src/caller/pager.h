// Long plain display files shown a screenful at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvex {

/// Shown on the last row between screenfuls.
inline constexpr char kMorePrompt[] = "-- More --  (Enter or Space: next page, Q: stop)";

/// How far into text (code page 437 bytes, CR LF line ends) the first rows screen rows
/// reach on a terminal columns wide, long lines wrapping; text.size() when all of it fits.
/// The offset is just past the line end that fills the last row, or at the character that
/// would wrap onto the row after it.
size_t screenfulEnd(std::string_view text, int rows, int columns);

}  // namespace quorvex
