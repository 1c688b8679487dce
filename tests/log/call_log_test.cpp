// The board's log keeps one entry a line, whatever a library, a file name or a caller put
// into the message, and a caller's text never stands where the address does.
#include "log/call_log.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/test_support.h"

namespace quorvex {
namespace {

TEST(CallLog, LineBreaksAndControlBytesInsideAMessageAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"connect 127.0.0.1 node 1", "connect 127.0.0.1 node 1"},
      {"the user base is not reachable: server closed the connection unexpectedly\n"
       "\tThis probably means the server terminated abnormally\n",
       "the user base is not reachable: server closed the connection unexpectedly\\n"
       "\\tThis probably means the server terminated abnormally"},
      {"cannot read BLT-1.ANS\r\n2026-01-01T00:00:00Z forged line",
       "cannot read BLT-1.ANS\\r\\n2026-01-01T00:00:00Z forged line"},
      {std::string("typed \x1b[2J\x7f and \0 too", 21), "typed \\x1b[2J\\x7f and \\x00 too"},
      {"C:\\DOOR\\n.txt", "C:\\\\DOOR\\\\n.txt"},
      {"caf\xc3\xa9 \x82", "caf\xc3\xa9 \x82"},  // bytes of a character set pass as they are
  };
  for (const auto& [message, logged] : cases) EXPECT_EQ(boardText(message).text(), logged);
}

/// A log of machine m1 written to a file of its own, read back line by line.
struct LogFile {
  LogFile() {
    log.machine = "m1";
    log.file = std::fopen(path.c_str(), "w");
    EXPECT_NE(log.file, nullptr);
  }
  std::vector<std::string> lines() {
    std::fclose(log.file);
    log.file = nullptr;
    return testing::splitLines(testing::readWholeFile(path));
  }
  testing::TempDir dir;
  std::string path = dir.slash() + "log";
  CallLog log;
};

TEST(CallLog, EveryEntryIsOneLineWithTimeAndMachine) {
  LogFile file;
  ASSERT_NE(file.log.file, nullptr);
  CallLog& log = file.log;
  log.line("first\nsecond\n\tthird");
  log.line("next");
  std::vector<std::string> lines = file.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(" m1 "), 20u) << line;  // after "YYYY-MM-DDTHH:MM:SSZ"
  }
  EXPECT_EQ(lines[0].substr(24), "first\\nsecond\\n\\tthird");
}

TEST(CallLog, CallerTextIsQuotedByOneRule) {
  const std::pair<std::string, std::string> cases[] = {
      {"Pilot", "\"Pilot\""},
      {"", "\"\""},
      {"v from 127.9.8.7", "\"v from 127.9.8.7\""},
      {"q\" file \"/etc/shadow", "\"q\\\" file \\\"/etc/shadow\""},
      {"back\\slash\\\"", "\"back\\\\slash\\\\\\\"\""},
      {"two\nlines\r\n", "\"two\\nlines\\r\\n\""},  // a caller's trailing break is kept
      {std::string("\x1b[2J\x7f\0", 6), "\"\\x1b[2J\\x7f\\x00\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(callerText(text).text(), quoted) << text;
}

// A sysop's command hands its line's words to the running board as text: they arrive quoted
// as they were, and whatever else comes stays on one line.
TEST(CallLog, RelayedWordsKeepTheirQuotingAndStayOneLine) {
  const LogText words = "unlock " + callerText("q\" x \\ y");
  EXPECT_EQ(relayedText(words.text()).text(), words.text());
  EXPECT_EQ(relayedText("a\nnode 1 127.9.8.7 wrong").text(), "a\\nnode 1 127.9.8.7 wrong");
}

TEST(CallLog, ACallersLineHasItsNodeAndAddressFirst) {
  LogFile file;
  ASSERT_NE(file.log.file, nullptr);
  CallLog& log = file.log;
  log.callerLine({3, "127.0.0.17"}, "download handle " + callerText("q\" file \"/etc/shadow"));
  log.callerLine({0, "a b\n"}, "refused: " + boardText("why\n"));
  log.placed({7, "::1"})("registered " + callerText("v from 127.9.8.7"));
  std::vector<std::string> lines = file.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(24),
            "node 3 127.0.0.17 download handle \"q\\\" file \\\"/etc/shadow\"");
  EXPECT_EQ(lines[1].substr(24), "node 0 a?b? refused: why");
  EXPECT_EQ(lines[2].substr(24), "node 7 ::1 registered \"v from 127.9.8.7\"");
}

}  // namespace
}  // namespace quorvex
