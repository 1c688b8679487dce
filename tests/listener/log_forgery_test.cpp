// Handles chosen to forge the log: whatever a caller registers or types, each line keeps the
// caller's own address in its place, and the README's ban filter reads that address.
#include <gtest/gtest.h>

#include <regex>

#include "listener_fixture.h"
#include "log/log_text.h"
#include "support/ban_filter.h"
#include "support/caller_script.h"

namespace quorvex {
namespace {

using namespace testing;

/// Handles that read as another address, or as more fields, to a careless filter.
const std::vector<std::string> kForgedHandles = {
    "v from 127.9.8.7",
    "q\" file \"/etc/shadow",
    "w\" node 9 127.9.8.7 x \"",
    "y\\\" 127.9.8.7 wrong password",
};

std::string from(int last) {
  return "127.0.0." + std::to_string(last);
}

TEST(LogForgery, ForgedHandlesNeverMoveTheAddressTheBanFilterReads) {
  TempDir store;
  RunningListener listener({"--mono", "--users", store.slash() + "users.db"});
  for (size_t i = 0; i < kForgedHandles.size(); ++i) {
    TelnetClient caller(connectLoopback(listener.port, from(20 + static_cast<int>(i)).c_str()));
    ASSERT_TRUE(play(caller, registrationTurns(kForgedHandles[i]))) << caller.data;
    ASSERT_TRUE(caller.waitFor("uit: ")) << caller.data;
  }
  std::vector<std::unique_ptr<TelnetClient>> guessers;
  std::vector<std::string> guessedFrom;
  for (size_t i = 0; i < kForgedHandles.size(); ++i) {
    guessedFrom.push_back(from(30 + static_cast<int>(i)));
    guessers.push_back(
        std::make_unique<TelnetClient>(connectLoopback(listener.port, guessedFrom.back().c_str())));
    ASSERT_TRUE(play(*guessers.back(),
                     {{"Handle", kForgedHandles[i] + "\r"}, {"Password", "not-the-one\r"}}));
  }
  for (auto& guesser : guessers) ASSERT_TRUE(guesser->waitFor("Wrong password.")) << guesser->data;

  std::vector<std::string> banned = bannedAddresses(listener.logPath);
  std::sort(banned.begin(), banned.end());
  EXPECT_EQ(banned, guessedFrom) << listener.log();

  const std::string log = listener.log();
  for (size_t i = 0; i < kForgedHandles.size(); ++i) {
    const std::string quoted = callerText(kForgedHandles[i]).text();
    const std::string at = " " + from(20 + static_cast<int>(i)) + " ";
    EXPECT_NE(log.find(at + "registered " + quoted + "\n"), std::string::npos) << quoted << log;
    EXPECT_NE(log.find(at + "login " + quoted + " (new)\n"), std::string::npos) << quoted << log;
  }
  // Every line is one of the log's shapes, the address always where it belongs.
  const std::regex shape(
      "[0-9T:Z-]+ [^ ]+ "
      "(connect 127\\.0\\.0\\.[0-9]+ node [0-9]+"
      "|disconnect 127\\.0\\.0\\.[0-9]+ node [0-9]+ [0-9]+s [a-z]+"
      "|node [0-9]+ 127\\.0\\.0\\.[0-9]+ .*"
      "|[^\"]*)");
  for (const std::string& line : splitLines(log)) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
  }
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvex
