// The program started as a node with what it needs missing or broken: a clear word on
// standard error and the node failure status, never a visit on half a set-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "node/handed_bytes.h"
#include "node/node_handover.h"
#include "node/node_settings_text.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

/// What the child is handed as its settings (-1: nothing), put at its number before exec.
int handedSettings = -1;

/// In the child, as the listener's starter does: nothing but what is handed at the fixed
/// numbers.
bool handSettings() {
  constexpr int kAside = 100;
  if (handedSettings >= 0 && dup2(handedSettings, kAside) != kAside) return false;
  close_range(handed::kFirst, kAside - 1, 0);
  close_range(kAside + 1, ~0U, 0);
  if (handedSettings < 0) return true;
  return dup2(kAside, handed::kSettings) == handed::kSettings && close(kAside) == 0;
}

TEST(NodeRole, WhatIsMissingOrBrokenIsSaidAndTheNodeFails) {
  const std::string sound = nodeSettingsText(NodeSettings{});
  int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
  ASSERT_EQ(write(unsealed, sound.data(), sound.size()), static_cast<ssize_t>(sound.size()));
  struct Case {
    std::vector<std::string> words;
    int settings;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{}, -1, "no such kind of node"},
      {{"rlogin", "1", "127.0.2.1"}, -1, "no such kind of node"},
      {{"telnet", "1", "127.0.2.1"}, -1, "no settings were handed over"},
      {{"telnet", "1", "127.0.2.1"}, unsealed, "the settings handed over are no sealed text"},
      {{"telnet", "1", "127.0.2.1"},
       sealedBytes("broken", "quorvex-node-settings 1\nspeed=fast\nend\n"),
       "node settings, line 2: no value of speed"},
      {{"telnet", "one", "127.0.2.1"},
       sealedBytes("sound", sound),
       "a node takes its number and its caller's address"},
      {{"telnet", "1"},
       sealedBytes("sound", sound),
       "a node takes its number and its caller's address"},
      {{"ssh", "1", "127.0.2.1"}, sealedBytes("sound", sound), "no host key was handed over"},
      {{"ssh-busy"}, -1, "a turn-away takes its text over SSH"},
      {{"tls-busy"}, -1, "no certificate and key were handed over"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{kNodeRoleOption};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    handedSettings = c.settings;
    std::string out, err;
    EXPECT_EQ(testing::runProgram(QUORVEX_BINARY, arguments, out, err, handSettings), 1) << c.says;
    EXPECT_NE(err.find("quorvex: node: " + c.says), std::string::npos) << err;
    EXPECT_EQ(out, "");
    if (c.settings >= 0) close(c.settings);
  }
  handedSettings = -1;
}

}  // namespace
}  // namespace quorvex
