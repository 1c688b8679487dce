/*
 * Checks the conversion from code page 437 to UTF-8 by sweeping all 256 byte values, by comparing
 * a table of known glyphs, and by running one string through both the file and the text form. The
 * sweep decodes each converted glyph again with its own small decoder and compares it with
 * cp437CodePoint, so the two functions must agree.
 */
#include "caller/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorvex {
namespace {

/// Decodes one UTF-8 character; false when bytes are not exactly one well-formed one.
bool decodeOne(const std::string& bytes, char32_t& c) {
  if (bytes.empty()) return false;
  unsigned char b0 = static_cast<unsigned char>(bytes[0]);
  // A lead byte of 110xxxxx means two bytes and 1110xxxx means three; a stray continuation byte or
  // a four-byte lead gives 0 and is refused.
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : 0;
  if (length == 0 || bytes.size() != length) return false;
  c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
  // Each continuation byte adds six bits: E2 95 94 goes 0x2, 0x95, 0x2554.
  for (size_t i = 1; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if ((b >> 6) != 2) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms: C1 81 would decode to 0x41, which fits in one byte.
  return (length != 2 || c >= 0x80) && (length != 3 || c >= 0x800);
}

TEST(Cp437, EveryByteIsItsOwnGlyph) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    std::string glyph = cp437FileToUtf8(std::string(1, static_cast<char>(byte)));
    char32_t c = cp437CodePoint(static_cast<unsigned char>(byte));
    // These six stay raw even in a file, so its colour sequences and line ends still work.
    if (byte == 0x1B || byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' ||
        byte == '\a') {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte))) << "byte " << byte;
    } else {
      char32_t decoded = 0;
      ASSERT_TRUE(decodeOne(glyph, decoded)) << "byte " << byte;
      EXPECT_EQ(decoded, c) << "byte " << byte;
    }
    if (byte >= 0x20 && byte <= 0x7E) {
      EXPECT_EQ(c, static_cast<char32_t>(byte));
    }
    // Byte 0 is exempt from the uniqueness check.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(c).second) << "byte " << byte << " repeats a glyph";
    }
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {0x01, "☺"}, {0x03, "♥"}, {0x10, "►"}, {0x1E, "▲"}, {0x7F, "⌂"},
      {0x80, "Ç"}, {0x9B, "¢"}, {0x9E, "₧"}, {0xAE, "«"}, {0xB0, "░"},
      {0xB3, "│"}, {0xBA, "║"}, {0xBB, "╗"}, {0xC4, "─"}, {0xC9, "╔"},
      {0xCD, "═"}, {0xDA, "┌"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"},
      {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437FileToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
        << "byte 0x" << std::hex << int(c.byte);
  }
}

TEST(Cp437, HostTextKeepsItsControlBytes) {
  std::string text =
      "\x1b[1;33m"
      "\x01\x0c\xc9\xcd\xbb\r\n";
  EXPECT_EQ(cp437TextToUtf8(text),
            "\x1b[1;33m"
            "\x01\x0c╔═╗\r\n");
  EXPECT_EQ(cp437FileToUtf8(text),
            "\x1b[1;33m"
            "☺♀╔═╗\r\n");
}

}  // namespace
}  // namespace quorvex
