/*
 * Checks which character set is chosen from the terminal type a client reports, with CP437 as the
 * answer for unknown and empty names.
 */
#include "telnet/terminal_charset.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(TerminalCharset, UnixEmulatorsReadUtf8AndEverythingElseCp437) {
  // Case is ignored, and a known name must stand at the start, followed by nothing or by a
  // separator such as "-", "." or "+". "foot-extra" therefore matches while "football" does not,
  // nor does "vt220-xterm".
  struct Case {
    const char* type;
    Charset want;
  } cases[] = {
      {"xterm", Charset::Utf8},
      {"XTERM-256COLOR", Charset::Utf8},
      {"xterm-kitty", Charset::Utf8},
      {"screen", Charset::Utf8},
      {"screen.xterm-256color", Charset::Utf8},
      {"tmux-256color", Charset::Utf8},
      {"rxvt-unicode-256color", Charset::Utf8},
      {"Linux", Charset::Utf8},
      {"alacritty", Charset::Utf8},
      {"kitty", Charset::Utf8},
      {"foot-extra", Charset::Utf8},
      {"xterm+256color", Charset::Utf8},
      {"", Charset::Cp437},
      {"ANSI", Charset::Cp437},
      {"ansi-bbs", Charset::Cp437},
      {"VT100", Charset::Cp437},
      {"SYNCTERM", Charset::Cp437},
      {"dumb", Charset::Cp437},
      {"xtermish", Charset::Cp437},
      {"football", Charset::Cp437},
      {"vt220-xterm", Charset::Cp437},
  };
  for (const Case& c : cases) EXPECT_EQ(charsetForTerminalType(c.type), c.want) << c.type;
}

}  // namespace
}  // namespace quorvex
