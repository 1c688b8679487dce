// Code page 437, the board's character set, written out as UTF-8 for today's terminals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

/// The Unicode code point of every CP437 byte, the control range as its glyphs (0x01 is ☺).
char32_t cp437CodePoint(unsigned char byte);

/// A display file's bytes as UTF-8: every byte becomes its glyph except ESC, CR, LF, BS,
/// TAB and BEL, which keep their control meaning.
std::string cp437FileToUtf8(std::string_view bytes);

/// Host text as UTF-8: bytes 0x80-0xFF become their glyphs, everything below stays as it is
/// (it carries escape sequences and line ends).
std::string cp437TextToUtf8(std::string_view bytes);

}  // namespace quorvex
