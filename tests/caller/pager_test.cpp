/*
 * Tables of texts are run through screenfulEnd, which returns how many bytes of a text fit on a
 * screen of the given rows and columns, so a result equal to the text's size means it needs no
 * break. The expected offsets are built from the same pieces as the input.
 */
#include "caller/pager.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

std::string lines(int count, const std::string& line = "x") {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

TEST(Pager, ScreenfulEnd) {
  // Exactly the width passed below, so one more character wraps: with 2 rows, "x" takes the first,
  // 80 of the w's fill the second, and the break falls at byte 3 + 80 = 83, inside the line.
  const std::string wide(80, 'w');
  struct Case {
    const char* name;
    std::string text;
    int rows;
    size_t expected;
  } cases[] = {
      {"fits", lines(3), 24, lines(3).size()},
      {"exactly one screenful", lines(24), 24, lines(24).size()},
      {"one line more", lines(25), 24, lines(24).size()},
      {"no final line end", lines(24) + "tail", 24, lines(24).size()},
      {"full-width lines take one row", lines(5, wide), 3, lines(3, wide).size()},
      {"a wide line wraps", wide + "ab\r\n" + lines(3), 3, (wide + "ab\r\n" + lines(1)).size()},
      {"break where a wrapped line crosses", lines(1) + wide + wide + "zz\r\n", 2,
       lines(1).size() + 80},
      {"escape sequences take no room", lines(2, "\x1b[1;31m" + wide + "\x1b[0m"), 2,
       lines(2, "\x1b[1;31m" + wide + "\x1b[0m").size()},
      {"tabs stop at the last column", "\t\t\t\t\t\t\t\t\t\t\t\tx\r\n" + lines(2), 2,
       ("\t\t\t\t\t\t\t\t\t\t\t\tx\r\n" + lines(1)).size()},
      {"backspace and CR go back", std::string(79, 'a') + "\b\bbb" + "\rcc\r\n" + lines(2), 2,
       (std::string(79, 'a') + "\b\bbb" + "\rcc\r\n" + lines(1)).size()},
      {"empty", "", 24, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screenfulEnd(c.text, c.rows, 80), c.expected) << c.name;
  }
}

TEST(Pager, NoSizeMeansNoPaging) {
  std::string text = lines(100);
  EXPECT_EQ(screenfulEnd(text, 0, 80), text.size());
  EXPECT_EQ(screenfulEnd(text, 24, 0), text.size());
}

}  // namespace
}  // namespace quorvex
