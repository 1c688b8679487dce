// The node's settings as the listener hands them over: every value comes back as it was
// written, however odd, and broken text is refused with the line that broke it.
#include "node/node_settings_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex {
namespace {

void expectSame(const NodeSettings& read, const NodeSettings& written) {
  EXPECT_EQ(read.displayDirectory, written.displayDirectory);
  EXPECT_EQ(read.modulePath, written.modulePath);
  EXPECT_EQ(read.moduleArguments, written.moduleArguments);
  EXPECT_EQ(read.user.lastCallDay, written.user.lastCallDay);
  EXPECT_EQ(read.user.lastCallMonth, written.user.lastCallMonth);
  EXPECT_EQ(read.user.lastCallYear, written.user.lastCallYear);
  EXPECT_EQ(read.user.lastCallHour, written.user.lastCallHour);
  EXPECT_EQ(read.user.lastCallMinute, written.user.lastCallMinute);
  EXPECT_EQ(read.user.userFlags, written.user.userFlags);
  EXPECT_EQ(read.speed, written.speed);
  EXPECT_EQ(read.traceFile, written.traceFile);
  EXPECT_EQ(read.charset, written.charset);
  EXPECT_EQ(read.mono, written.mono);
  EXPECT_EQ(read.ansi, written.ansi);
  EXPECT_EQ(read.boardName, written.boardName);
  EXPECT_EQ(read.idleSeconds, written.idleSeconds);
  EXPECT_EQ(read.transferIdleSeconds, written.transferIdleSeconds);
  EXPECT_EQ(read.usersFile, written.usersFile);
  EXPECT_EQ(read.spoolFile, written.spoolFile);
  EXPECT_EQ(read.noNewUsers, written.noNewUsers);
  EXPECT_EQ(read.machine, written.machine);
  EXPECT_EQ(read.logMachine, written.logMachine);
  EXPECT_EQ(read.webOrigin, written.webOrigin);
  EXPECT_EQ(read.trustedProxies, written.trustedProxies);
}

TEST(NodeSettingsText, OddValuesComeBackAsTheyWere) {
  NodeSettings plain;
  NodeSettings odd;
  odd.displayDirectory = "/srv/board/display with spaces/";
  odd.modulePath = "/opt/q\\x41\\n";  // backslashes that look like escapes
  odd.moduleArguments = {"", "two\nlines", "tab\there", "=", "key=value", "\x01\x7f", "\\"};
  odd.user = UserRecord{31, 12, 255, 23, 59, 0xffffffffu};
  odd.speed = -2147483647 - 1;
  odd.traceFile = "";  // given, but empty: not the same as none
  odd.charset = Charset::Cp437;
  odd.mono = true;
  odd.ansi = true;
  odd.boardName = "The \"Board\" \xc3\xa9t\xc3\xa9\r\n";
  odd.idleSeconds = 0;
  odd.transferIdleSeconds = 2147483647;
  odd.usersFile = "postgresql://board@127.0.0.1:5432/board?sslmode=disable";
  odd.spoolFile = "/var/spool/quorvex/spool\n";
  odd.noNewUsers = true;
  odd.machine = "a";
  odd.logMachine = "a";
  odd.webOrigin = "https://board.example:8443";
  for (int i = 0; i < 300; ++i) odd.trustedProxies.push_back("127.0.0." + std::to_string(i % 256));
  NodeSettings utf8 = plain;
  utf8.charset = Charset::Utf8;
  utf8.moduleArguments.assign(1, std::string(5000, 'x'));
  for (const NodeSettings& written : {plain, odd, utf8}) {
    std::string text = nodeSettingsText(written);
    NodeSettings read;
    read.boardName = "left over";
    ASSERT_EQ(readNodeSettings(text, read), std::nullopt) << text;
    expectSame(read, written);
  }
}

TEST(NodeSettingsText, BrokenTextIsRefusedWithItsLine) {
  const std::string whole = nodeSettingsText(NodeSettings{});
  const std::string head = "quorvex-node-settings 1\n";
  struct Case {
    std::string text;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"", "node settings: empty"},
      {whole.substr(0, whole.size() - 1), "has no end"},
      {whole.substr(0, whole.size() - 4), "cut short: no end line"},
      {head, "cut short"},
      {"quorvex-node-settings 2\nend\n", "line 1: not node settings"},
      {whole + "speed=1\n", "text after the end"},
      {head + "speed=9600\nspeed=2400\nend\n", "line 3: speed given twice"},
      {head + "colour=yes\nend\n", "line 2: unknown key colour"},
      {head + "no equals sign\nend\n", "line 2: no key=value"},
      {head + "speed=fast\nend\n", "no value of speed"},
      {head + "speed=\nend\n", "no value of speed"},
      {head + "speed=99999999999\nend\n", "no value of speed"},
      {head + "idle-seconds=-\nend\n", "no value of idle-seconds"},
      {head + "mono=true\nend\n", "no value of mono"},
      {head + "charset=latin1\nend\n", "no value of charset"},
      {head + "user=1 2 3 4 5\nend\n", "no value of user"},
      {head + "user=1 2 3 4 256 0\nend\n", "no value of user"},
      {head + "board-name=a\\qb\nend\n", "line 2: a broken escape in board-name"},
      {head + "board-name=a\\\nend\n", "a broken escape"},
      {head + "board-name=a\\x4\nend\n", "a broken escape"},
      {head + "board-name=a\\x4G\nend\n", "a broken escape"},
      {head + "board-name=raw\ttab\nend\n", "a broken escape"},
  };
  for (const Case& c : cases) {
    NodeSettings settings;
    settings.boardName = "untouched";
    std::optional<std::string> problem = readNodeSettings(c.text, settings);
    ASSERT_TRUE(problem) << c.text;
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem << "\n" << c.text;
    EXPECT_EQ(settings.boardName, "untouched") << "a refused text changes nothing";
  }
}

}  // namespace
}  // namespace quorvex
