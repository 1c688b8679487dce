// The node's settings as the listener hands them over: every value comes back as it was
// written, however odd, and broken text is refused with the line that broke it.
#include "node/node_settings_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorvex {
namespace {

// Checks that node settings survive being written as text and read back, and that damaged text is
// turned down with a message naming the fault. The round trip writes three sets of settings, reads
// each into an object that already holds a board name, and compares the two field by field through
// this helper. The refusals start from hand-made or cut-down texts and look for part of the
// expected message, then check that the target was left alone. A field missing from this
// comparison could be lost on the way without a test failing.
void expectSame(const NodeSettings& read, const NodeSettings& written) {
  const VisitSettings& r = read.visit;
  const VisitSettings& w = written.visit;
  EXPECT_EQ(r.displayDirectory, w.displayDirectory);
  EXPECT_EQ(r.modulePath, w.modulePath);
  EXPECT_EQ(r.moduleArguments, w.moduleArguments);
  EXPECT_EQ(r.user.lastCallDay, w.user.lastCallDay);
  EXPECT_EQ(r.user.lastCallMonth, w.user.lastCallMonth);
  EXPECT_EQ(r.user.lastCallYear, w.user.lastCallYear);
  EXPECT_EQ(r.user.lastCallHour, w.user.lastCallHour);
  EXPECT_EQ(r.user.lastCallMinute, w.user.lastCallMinute);
  EXPECT_EQ(r.user.userFlags, w.user.userFlags);
  EXPECT_EQ(r.speed, w.speed);
  EXPECT_EQ(r.colour, w.colour);
  EXPECT_EQ(r.charset, w.charset);
  EXPECT_EQ(r.idleLimit, w.idleLimit);
  EXPECT_EQ(r.hideServerPaths, w.hideServerPaths);
  EXPECT_EQ(r.downloadDirectory, w.downloadDirectory);
  EXPECT_EQ(r.trace.file, w.trace.file);
  EXPECT_EQ(r.trace.machine, w.trace.machine);
  // On a mismatch this leaves the helper, so that the block below never dereferences accounts the
  // written settings lack.
  ASSERT_EQ(read.accounts.has_value(), written.accounts.has_value());
  if (read.accounts) {
    EXPECT_EQ(read.accounts->usersFile, written.accounts->usersFile);
    EXPECT_EQ(read.accounts->spoolFile, written.accounts->spoolFile);
    EXPECT_EQ(read.accounts->newUsers, written.accounts->newUsers);
    EXPECT_EQ(read.accounts->boardName, written.accounts->boardName);
    EXPECT_EQ(read.accounts->charset, written.accounts->charset);
  }
  EXPECT_EQ(read.boardName, written.boardName);
  EXPECT_EQ(read.transferIdleSeconds, written.transferIdleSeconds);
  EXPECT_EQ(read.logMachine, written.logMachine);
  EXPECT_EQ(read.webOrigin, written.webOrigin);
  EXPECT_EQ(read.trustedProxies, written.trustedProxies);
}

TEST(NodeSettingsText, OddValuesComeBackAsTheyWere) {
  NodeSettings plain;
  NodeSettings odd;
  VisitSettings& visit = odd.visit;
  visit.displayDirectory = "/srv/board/display with spaces/";
  // In memory this ends in the characters \x41\n. If the writer did not escape the backslashes
  // themselves, the reader would take \x41 for the letter A.
  visit.modulePath = "/opt/q\\x41\\n";  // backslashes that look like escapes
  // The empty first argument must stay an argument, the newline must not end its line in the text,
  // and an equals sign in a value must not be taken for the one after the key.
  visit.moduleArguments = {"", "two\nlines", "tab\there", "=", "key=value", "\x01\x7f", "\\"};
  visit.user = UserRecord{31, 12, 255, 23, 59, 0xffffffffu};
  // The lowest 32-bit int, written as a subtraction because 2147483648 alone does not fit an int.
  visit.speed = -2147483647 - 1;
  visit.colour = ColourChoice::Ansi;
  visit.charset = Charset::Cp437;
  // Zero is a value to keep, while a negative limit is refused in the test below.
  visit.idleLimit = std::chrono::seconds(0);
  visit.hideServerPaths = true;
  visit.downloadDirectory = "";
  visit.trace.file = "";  // given, but empty: not the same as none
  visit.trace.machine = "a";
  odd.accounts.emplace();
  odd.accounts->usersFile = "postgresql://board@127.0.0.1:5432/board?sslmode=disable";
  odd.accounts->spoolFile = "/var/spool/quorvex/spool\n";
  odd.accounts->newUsers = false;
  odd.accounts->boardName = "=";
  odd.accounts->charset = Charset::Utf8;
  odd.boardName = "The \"Board\" \xc3\xa9t\xc3\xa9\r\n";
  odd.transferIdleSeconds = 2147483647;
  odd.logMachine = "a";
  odd.webOrigin = "https://board.example:8443";
  // The remainder runs through 0 to 255 and then 0 to 43 again, so the 300 entries hold
  // duplicates, which must come back in place and not be merged.
  for (int i = 0; i < 300; ++i) odd.trustedProxies.push_back("127.0.0." + std::to_string(i % 256));
  NodeSettings utf8 = plain;
  utf8.visit.charset = Charset::Utf8;
  utf8.visit.colour = ColourChoice::Mono;
  // This is 3153600000 seconds, more than a 32-bit int holds. The L makes the multiplication run
  // in long, and the reader must keep the same width.
  utf8.visit.idleLimit = std::chrono::seconds(86400L * 365 * 100);
  utf8.visit.moduleArguments.assign(1, std::string(5000, 'x'));
  utf8.accounts.emplace();  // a store named by an empty path is still a store
  for (const NodeSettings& written : {plain, odd, utf8}) {
    std::string text = nodeSettingsText(written);
    NodeSettings read;
    // Must be gone after the read: a reader that only filled in the keys it met could leave it
    // standing where the text gives no board name.
    read.boardName = "left over";
    ASSERT_EQ(readNodeSettings(text, read), std::nullopt) << text;
    expectSame(read, written);
  }
}

TEST(NodeSettingsText, BrokenTextIsRefusedWithItsLine) {
  // Ends in "end" and a newline. Cutting one character leaves an end line without its newline;
  // cutting four removes that line altogether.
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
      {head + "colour=yes\nend\n", "no value of colour"},
      {head + "mono=yes\nend\n", "line 2: unknown key mono"},
      {head + "spool=/var/spool/q\nend\n", "accounts without their store"},
      {head + "accounts-charset=utf8\nend\n", "accounts without their store"},
      {head + "no equals sign\nend\n", "line 2: no key=value"},
      {head + "speed=fast\nend\n", "no value of speed"},
      {head + "speed=\nend\n", "no value of speed"},
      {head + "speed=99999999999\nend\n", "no value of speed"},
      {head + "idle-seconds=-\nend\n", "no value of idle-seconds"},
      {head + "hide-server-paths=true\nend\n", "no value of hide-server-paths"},
      {head + "idle-seconds=-5\nend\n", "no value of idle-seconds"},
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
    // Text after the end is met once all before it has been read, so a reader that filled in the
    // settings as it went could already have replaced this name.
    settings.boardName = "untouched";
    std::optional<std::string> problem = readNodeSettings(c.text, settings);
    ASSERT_TRUE(problem) << c.text;
    // Only a part of the message is looked for, so some cases name the line and others just the
    // complaint.
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem << "\n" << c.text;
    EXPECT_EQ(settings.boardName, "untouched") << "a refused text changes nothing";
  }
}

}  // namespace
}  // namespace quorvex
