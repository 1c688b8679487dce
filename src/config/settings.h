// Fills the run's settings from the profile and picks the prompts for the caller's terminal.
#pragma once

#include <string>
#include <string_view>

#include "viewer/run_state.h"

namespace quorvex {

/// Reads every setting from state.profilePath; ends the run when the menu screen or a
/// prompt is missing.
void loadSettings(RunState& state);

/// source with its extension replaced by extension (nullptr: removed); one is added when
/// source has none.
std::string replaceExtension(std::string_view source, const char* extension);

/// True when the caller's terminal shows colour.
inline bool isColourCaller(const HostData& hostData) {
  return (hostData.user.userFlags & kColourTerminal) != 0;
}

}  // namespace quorvex
