// A caller's side of a dialogue with the board as a table of turns, for any scripted client
// that waits for text and types keys (telnet, SSH, WebSocket).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::testing {

/// Wait until the board has shown `shows`, then type `keys`.
struct Turn {
  std::string shows;
  std::string keys;
};

/// Plays turns in order; fails naming the first text that never came.
template <typename Caller>
::testing::AssertionResult play(Caller& caller, const std::vector<Turn>& turns) {
  for (const Turn& turn : turns) {
    if (!caller.waitFor(turn.shows)) {
      return ::testing::AssertionFailure() << "the board never showed \"" << turn.shows << "\"";
    }
    caller.sendKeys(turn.keys);
  }
  return ::testing::AssertionSuccess();
}

/// A new caller registering handle with password, from the handle question to past the
/// first call's welcome.
inline std::vector<Turn> registrationTurns(const std::string& handle,
                                           const std::string& password = "tidewater") {
  return {{"Handle", handle + "\r"},  {"Y)es", "y"},  {"password", password + "\r"},
          {"again", password + "\r"}, {"A)uto", "a"}, {"Press Enter", "\r"}};
}

/// A caller back with handle and password, to past the welcome.
inline std::vector<Turn> loginTurns(const std::string& handle,
                                    const std::string& password = "tidewater") {
  return {{"Handle", handle + "\r"}, {"Password", password + "\r"}, {"Press Enter", "\r"}};
}

}  // namespace quorvex::testing
