// What the host's output turns into on the caller's screen.
#pragma once

#include <string>
#include <string_view>

namespace quorvex {

/// Escape sequences for the host's colour bytes: error, highlight, normal.
inline constexpr char kAnsiError[] = "\x1b[1;31m";
inline constexpr char kAnsiHighlight[] = "\x1b[1;33m";
inline constexpr char kAnsiNormal[] = "\x1b[0;37m";
/// Clears the screen and homes the cursor: what a form feed does.
inline constexpr char kAnsiClear[] = "\x1b[2J\x1b[H";

/// A module text for the screen: colour bytes become escape sequences (colour callers) or
/// vanish, a form feed clears the screen, every bare LF becomes CR LF.
std::string screenText(std::string_view text, bool colour);

/// A display file for the screen: cut at the first byte 26, escape sequences removed when
/// asked, every bare LF becomes CR LF.
std::string screenFile(std::string_view content, bool stripEscapes);

/// The SGR sequence for a PC text attribute: foreground with its bright bit, background, blink.
std::string sgrForAttribute(int attribute);

/// text with each control byte (below 0x20, and DEL) as '?': a file name in one of the
/// host's own texts then neither steers the caller's terminal nor breaks a log's lines.
std::string controlsAsQuestionMarks(std::string_view text);

/// The cursor position sequence for a 1-based column and row.
std::string cursorTo(int column, int row);

}  // namespace quorvex
