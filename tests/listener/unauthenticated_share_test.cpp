// Callers not yet logged in hold at most their share of the nodes (--max-unauthenticated):
// connections that never finish a handshake or a login cannot take every line.
#include <gtest/gtest.h>
#include <unistd.h>

#include "listener_fixture.h"
#include "options/host_options.h"
#include "support/caller_script.h"

namespace quorvex {
namespace {

using namespace testing;

/// How many log lines hold text.
size_t linesWith(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : splitLines(log)) count += line.find(text) != std::string::npos;
  return count;
}

TEST(UnauthenticatedShare, ATelnetCallerReachesTheMenuBesideAHundredUnfinishedSshLogins) {
  TempDir keys;
  RunningListener listener(
      {"--listen-ssh", "127.0.0.1:0", "--ssh-host-key", keys.slash() + "ssh_host_ed25519_key"});
  ASSERT_GT(listener.sshPort, 0) << listener.log();
  // From 100 addresses, so --max-per-address holds none back: each never sends a byte.
  std::vector<int> silent;
  for (int host = 2; host < 102; ++host) {
    std::string from = "127.0.0." + std::to_string(host);
    int fd = connectLoopback(listener.sshPort, from.c_str());
    ASSERT_GE(fd, 0) << from;
    silent.push_back(fd);
  }
  // The share (16 of 32) is taken, and the rest are turned away.
  ASSERT_TRUE(eventually([&] { return linesWith(listener.log(), " node 0 0s busy") >= 84; }))
      << listener.log();
  std::string log = listener.log();
  EXPECT_EQ(linesWith(log, " connect 127.0.0.") - linesWith(log, " disconnect 127.0.0."), 16u);

  auto caller = listener.call();
  ASSERT_TRUE(answerColour(*caller));
  EXPECT_TRUE(caller->waitFor("uit: ")) << caller->data;
  caller->sendKeys("q\r");
  EXPECT_TRUE(caller->waitForClose());
  for (int fd : silent) close(fd);
}

TEST(UnauthenticatedShare, WithAccountsLoginsHoldTheShareAndLoggedInCallersKeepTheirLines) {
  TempDir store;
  RunningListener listener({"--mono", "--users", store.slash() + "users.db", "--max-nodes", "4",
                            "--max-unauthenticated", "1"});
  auto in = listener.call();
  ASSERT_TRUE(play(*in, registrationTurns("Pilot")));
  ASSERT_TRUE(in->waitFor("uit: "));

  auto loggingIn = listener.call();
  ASSERT_TRUE(loggingIn->waitFor("Handle"));
  // Beyond the share, though two nodes are free.
  auto turnedAway = listener.call();
  EXPECT_TRUE(turnedAway->waitFor("All lines are busy"));
  EXPECT_TRUE(turnedAway->waitForClose());

  // The caller logged in serves on meanwhile.
  in->sendKeys("1\r");
  EXPECT_TRUE(in->waitFor("Press [Enter]"));

  // Once the one logging in is in, the next may log in.
  std::vector<Turn> turns = registrationTurns("Second");
  loggingIn->sendKeys(turns.front().keys);  // its question was shown already
  ASSERT_TRUE(play(*loggingIn, std::vector<Turn>(turns.begin() + 1, turns.end())));
  ASSERT_TRUE(loggingIn->waitFor("uit: "));
  auto next = listener.call();
  EXPECT_TRUE(next->waitFor("Handle")) << next->data;
}

TEST(UnauthenticatedShare, TheOptionIsACountAndHalfTheNodesByDefault) {
  std::string out, err;
  EXPECT_EQ(runQuorvex({"--listen", "127.0.0.1:0", "--max-unauthenticated", "0"}, out, err), 2);
  EXPECT_NE(err.find("--max-unauthenticated: expected 1-10000"), std::string::npos) << err;
  HostOptions options;
  EXPECT_EQ(unauthenticatedShare(options), 16);
  options.maxNodes = 1;
  EXPECT_EQ(unauthenticatedShare(options), 1);
  options.maxNodes = 5;
  EXPECT_EQ(unauthenticatedShare(options), 3);
  options.maxUnauthenticated = 2;
  EXPECT_EQ(unauthenticatedShare(options), 2);
}

}  // namespace
}  // namespace quorvex
