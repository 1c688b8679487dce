#include "caller/key_decoder.h"

#include <gtest/gtest.h>
namespace quorvex {
namespace {

TEST(TakeKey, AnEscapeSequenceIsOneKey) {
  struct {
    const char* input;
    const char* key;
  } cases[] = {
      {"abc", "a"},
      {"\x1b[A7", "\x1b[A"},        // cursor up
      {"\x1b[1;5C+", "\x1b[1;5C"},  // ctrl-right, with parameters
      {"\x1b[15~x", "\x1b[15~"},    // F5
      {"\x1bOPq", "\x1bOP"},        // F1 as SS3
      {"\x1b"
       "x",
       "\x1b"
       "x"},                   // Alt-x
      {"\x1b", "\x1b"},        // a lone Escape
      {"\x1b[12", "\x1b[12"},  // cut short by the end of the line
      {"\x1bO", "\x1bO"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(takeKey(c.input).bytes, c.key) << ::testing::PrintToString(std::string(c.input));
}

}  // namespace
}  // namespace quorvex
