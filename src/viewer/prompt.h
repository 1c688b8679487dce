// The module's one command prompt, shared by the menu loop and the sequential reader.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/run_state.h"

namespace quorvex {

/// A command (negative) or the number the caller typed (0 when it starts with no digit).
using PromptResult = int16_t;

inline constexpr PromptResult CmdEmpty = -5;     // nothing typed
inline constexpr PromptResult CmdNew = -4;       // N
inline constexpr PromptResult CmdDownload = -3;  // D
inline constexpr PromptResult CmdQuit = -2;      // Q
inline constexpr PromptResult CmdReshow = -1;    // R

/// What a typed line means: its first character decides a command, else its number.
PromptResult interpretCommand(std::string_view typed);

/// Lists the updated bulletins when asked to, writes the current prompt and reads a command.
PromptResult runCommandPrompt(RunState& state);

}  // namespace quorvex
