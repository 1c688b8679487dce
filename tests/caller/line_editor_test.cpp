#include "caller/line_editor.h"

#include <gtest/gtest.h>

#include "host/host_services.h"

namespace quorvex {
namespace {

/// The text a line editor makes of all of input.
std::string edited(const std::string& input, int maxLength, int mode) {
  LineEditor editor(maxLength, mode);
  std::string_view rest = input;
  while (!rest.empty()) {
    Key key = takeKey(rest);
    rest.remove_prefix(key.bytes.size());
    if (editor.feed(key) == LineEditor::Step::Done) break;
  }
  return editor.text;
}

TEST(LineEditor, AcceptsWhatTheModeAllowsUpToTheLimit) {
  struct {
    const char* input;
    int maxLength;
    int mode;
    const char* text;
  } cases[] = {
      {"7", 4, kLineAnyText, "7"},
      {"q", 4, kLineAnyText, "q"},
      {" ~!", 4, kLineAnyText, " ~!"},
      {"\x80\xff\xc4", 4, kLineAnyText, "\x80\xff\xc4"},
      {"a\x01\tb\x1f"
       "c",
       4, kLineAnyText, "abc"},  // control bytes refused
      {"123456", 4, kLineAnyText, "1234"},
      {"\x1b[A"
       "12",
       4, kLineAnyText, "12"},  // a sequence is never text
      {"\x1b[1;5C", 4, kLineAnyText, ""},
      {"12", 4, kLineDigits, "12"},
      {"a1b2c3d4e5", 4, kLineDigits, "1234"},  // the limit counts accepted keys only
      {"-7 ", 4, kLineDigits, "7"},
      {"\xb9\x80"
       "9",
       4, kLineDigits, "9"},
      {"12\x08"
       "3",
       4, kLineAnyText, "13"},  // Backspace
      {"12\x7f\x7f\x7f"
       "5",
       4, kLineAnyText, "5"},  // DEL, more than there is
      {"\x08"
       "ab",
       4, kLineAnyText, "ab"},
      {"12\r34", 4, kLineAnyText, "12"},  // Enter ends the line
      {"", 4, kLineAnyText, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(c.input, c.maxLength, c.mode), c.text)
        << "input " << ::testing::PrintToString(std::string(c.input)) << " mode " << c.mode;
  }
}

TEST(LineEditor, CtrlCAndCtrlDHangUp) {
  for (char c : {'\x03', '\x04'}) {
    LineEditor editor(4, kLineAnyText);
    std::string key(1, c);
    EXPECT_EQ(editor.feed(takeKey(key)), LineEditor::Step::HungUp);
  }
}

}  // namespace
}  // namespace quorvex
