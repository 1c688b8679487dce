// Fills the run's settings from the profile and picks the prompts for the caller's terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/run_state.h"

namespace quorvex {

/// What loadSettings met that ends a run, when it is asked to collect instead.
struct SettingsFindings {
  std::optional<std::string> missingMenuPattern;  // nothing matched it while AutoRead was off
  std::vector<std::string> missingPrompts;        // prompt keys, in the order they are read
};

/// Reads every setting from state.profilePath; ends the run when the menu screen or a
/// prompt is missing, or with findings records each of these and reads on.
void loadSettings(RunState& state, SettingsFindings* findings = nullptr);

/// source with its extension replaced by extension (nullptr: removed); one is added when
/// source has none.
std::string replaceExtension(std::string_view source, const char* extension);

/// True when the caller's terminal shows colour.
inline bool isColourCaller(const HostData& hostData) {
  return (hostData.user.userFlags & kColourTerminal) != 0;
}

}  // namespace quorvex
