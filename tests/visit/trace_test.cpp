/*
 * Pins the text that visit traces are made of: quoteTrace turns raw bytes into one printable
 * quoted string, and Trace writes each call as a line.
 */
#include "visit/trace.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvex {
namespace {

TEST(QuoteTrace, EscapesBackslashQuoteAndEveryByteOutsidePrintableAscii) {
  struct {
    // A std::string, since the "\0A" case needs its explicit length of 2; taken from a plain
    // literal it would end at the zero byte.
    std::string bytes;
    const char* quoted;
  } cases[] = {
      {"", "\"\""},
      {"BLT-7", "\"BLT-7\""},
      {" ~", "\" ~\""},
      {"a\\b", "\"a\\\\b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\x07"
       "Press ["
       "\x03"
       "Enter"
       "\x07"
       "]\t",
       "\"\\x07Press [\\x03"
       "Enter\\x07]\\x09\""},
      {"\f\r\n", "\"\\x0c\\x0d\\x0a\""},
      {std::string("\0A", 2), "\"\\x00A\""},
      {"\x1f\x7f\x80\xff", "\"\\x1f\\x7f\\x80\\xff\""},
      {"\xc4\xcd", "\"\\xc4\\xcd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteTrace(c.bytes), c.quoted) << c.quoted;
}

TEST(Trace, WritesOneLinePerCallAndNothingWithoutAFile) {
  Trace none;
  none.line("dropped");  // no file: must simply do nothing

  testing::CapturedStream out;
  Trace trace;
  trace.file = out.file;
  trace.line("write \"A\"");
  trace.line("return");
  EXPECT_EQ(out.text(), "write \"A\"\nreturn\n");
}

}  // namespace
}  // namespace quorvex
