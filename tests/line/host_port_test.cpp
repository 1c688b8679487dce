/*
 * Puts tables of address texts through three parsers: one cuts a text into host and port, one
 * turns port digits into a number, and one does both and accepts only a complete address. The
 * split is lenient and keeps the port as text, so an absent port, an empty one and a bad one can
 * still be told apart. The combined parser refuses all three.
 */
#include "line/host_port.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Without brackets a port is taken only if the text holds a single colon; with more, the whole
// text is the host, as in "fe80::1:2323". Only an opening bracket that is never closed makes the
// split fail.
TEST(SplitHostPort, FindsTheHostAndThePortAsWritten) {
  struct {
    const char* text;
    bool splits;
    const char* host;
    const char* port;  // nullptr: none written
    bool bracketed;
  } cases[] = {
      {"127.0.0.1:2323", true, "127.0.0.1", "2323", false},
      {"bbs.example.org:23", true, "bbs.example.org", "23", false},
      {"[::1]:2323", true, "::1", "2323", true},
      {"[::]:", true, "::", "", true},
      {"[::1]", true, "::1", nullptr, true},
      {"[::1]2323", true, "::1", nullptr, true},  // no colon after the bracket: no port
      {"[a]b]:80", true, "a]b", "80", true},      // the bracket that a colon follows
      {"::1", true, "::1", nullptr, false},       // an IPv6 address without brackets
      {"fe80::1:2323", true, "fe80::1:2323", nullptr, false},
      {"2323", true, "2323", nullptr, false},
      {":80", true, "", "80", false},
      {"", true, "", nullptr, false},
      {"[::1", false, "", nullptr, false},
      {"[", false, "", nullptr, false},
  };
  for (const auto& c : cases) {
    std::optional<HostPort> split = splitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.splits) << c.text;
    // A refused text has no value to look into.
    if (!split) continue;
    EXPECT_EQ(split->host, c.host) << c.text;
    // A nullptr stands for no port at all, so "[::1]" and "[::]:" must give different results:
    // nullopt and an empty string.
    EXPECT_EQ(split->port, c.port ? std::optional<std::string>(c.port) : std::nullopt) << c.text;
    EXPECT_EQ(split->bracketed, c.bracketed) << c.text;
  }
}

// Leading zeros are fine, so "00080" is 80, but signs, blanks and hex are not. The last text ends
// in the letter O, not a zero.
TEST(ParsePort, TakesOnlyDecimalDigitsUpTo65535) {
  struct {
    const char* text;
    std::optional<int> port;
  } cases[] = {
      {"0", 0},      {"23", 23},     {"65535", 65535}, {"00080", 80}, {"65536", {}},
      {"99999", {}}, {"123456", {}}, {"", {}},         {"+80", {}},   {" 80", {}},
      {"80 ", {}},   {"-1", {}},     {"0x50", {}},     {"8O", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePort(c.text), c.port) << c.text;
}

// Port 0 passes parsePort but is refused here, and so is an empty host, bracketed or not.
TEST(ParseHostPort, NeedsAHostAndAPortFromOne) {
  struct {
    const char* text;
    bool valid;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:2000", true, "127.0.0.1", 2000},
      {"[::1]:5003", true, "::1", 5003},
      {"board.local:65535", true, "board.local", 65535},
      {"2000", false, "", 0},
      {"::1:2000", false, "", 0},
      {"[::1]:", false, "", 0},
      {"[]:2000", false, "", 0},
      {":2000", false, "", 0},
      {"localhost:0", false, "", 0},
      {"localhost:65536", false, "", 0},
      {"[::1]2000", false, "", 0},
      {"[::1:2000", false, "", 0},
  };
  for (const auto& c : cases) {
    // Values that no case expects, so a result left unset would show. After a refusal the host
    // must still hold this text.
    std::string host = "unchanged";
    int port = -1;
    ASSERT_EQ(parseHostPort(c.text, host, port), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_EQ(host, "unchanged") << c.text;
    }
  }
}

}  // namespace
}  // namespace quorvex
