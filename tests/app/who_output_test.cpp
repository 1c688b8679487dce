// --who as the sysop reads it: columns with readable times at a terminal, tab-separated
// rows with a header for a program.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/node_commands.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

/// What printWho writes for answer.
std::string printed(const std::string& answer, bool columns) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  printWho(answer, columns, out);
  std::fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

constexpr char kAnswer[] =
    "1\ttelnet\tPilot\t127.0.0.1\t1700000000\t5\tmenu\n"
    "12\tssh\t\t2001:db8::7\t1700000100\t3725\tlogin\n";

TEST(WhoOutput, PipedItIsTabSeparatedWithAHeaderAndTheTimesInSeconds) {
  EXPECT_EQ(printed(kAnswer, false),
            "node\tform\thandle\taddress\tconnected\tidle\twhere\n"
            "1\ttelnet\tPilot\t127.0.0.1\t1700000000\t5\tmenu\n"
            "12\tssh\t-\t2001:db8::7\t1700000100\t3725\tlogin\n");
  EXPECT_EQ(printed("", false), "node\tform\thandle\taddress\tconnected\tidle\twhere\n");
}

TEST(WhoOutput, AtATerminalItIsAlignedWithLocalTimesAndIdleReadable) {
  std::vector<std::string> lines = testing::splitLines(printed(kAnswer, true));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("node  form    handle      address      connected")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("1     telnet  Pilot       127.0.0.1    ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("12    ssh     (none yet)  2001:db8::7  ")) << lines[2];
  EXPECT_TRUE(lines[1].ends_with("  5s     menu")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("  1h02m  login")) << lines[2];
  // The connect time as local time, to the second.
  EXPECT_EQ(lines[1].find('\t'), std::string::npos);
  EXPECT_NE(lines[1].find(":"), std::string::npos);
}

}  // namespace
}  // namespace quorvex
