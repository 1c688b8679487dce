// The listener's log keeps one entry a line, whatever a library, a file name or a caller put
// into the message.
#include "node/call_log.h"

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
  for (const auto& [message, logged] : cases) EXPECT_EQ(oneLogLine(message), logged);
}

TEST(CallLog, EveryEntryIsOneLineWithTimeAndMachine) {
  testing::TempDir dir;
  std::string path = dir.slash() + "log";
  CallLog log;
  log.machine = "m1";
  log.file = std::fopen(path.c_str(), "w");
  ASSERT_NE(log.file, nullptr);
  log.line("first\nsecond\n\tthird");
  log.line("next");
  std::fclose(log.file);
  std::vector<std::string> lines = testing::splitLines(testing::readWholeFile(path));
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(" m1 "), 20u) << line;  // after "YYYY-MM-DDTHH:MM:SSZ"
  }
  EXPECT_EQ(lines[0].substr(24), "first\\nsecond\\n\\tthird");
}

}  // namespace
}  // namespace quorvex
