// Telling UTF-8 typed into a display file from the code page 437 art such files are made of.
#include "visit/display_text_check.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(DisplayTextCheck, FindsTheFirstLineThatReadsAsUtf8) {
  struct Case {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"plain ASCII", "Tides\r\nat noon\r\n", 0},
      {"code page 437 box and shades", "\xDA\xC4\xC4\xBF \xB0\xB1\xB2\r\n\xCD\xCD\xCD\r\n", 0},
      {"an accented word in UTF-8", "Tides\r\nCaf\xC3\xA9\r\n", 2},
      {"a UTF-8 box", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\r\n", 1},
      {"an emoji", "ok\n\xF0\x9F\x8C\x8A waves\n", 2},
      // A line with UTF-8 and a stray code page 437 byte is art, not typed text.
      {"UTF-8 beside a lone 437 byte", "\xC3\xA9 \xCD\r\n", 0},
      {"a cut-off character at the end", "abc\xE2\x94", 0},
      {"an overlong form", "\xE0\x80\x80\r\n", 0},
      {"a surrogate", "\xED\xA0\x80\r\n", 0},
      {"a last line without a line end", "one\r\ntwo \xC2\xBB", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(firstUtf8Line(c.text), c.line) << c.what;
}

}  // namespace
}  // namespace quorvex
