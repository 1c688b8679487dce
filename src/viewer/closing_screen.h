// The short shining title line colour callers see as the module ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/run_state.h"

namespace quorvex {

/// Notice that follows the version on the title line.
inline constexpr const char* kTitleNotice = "(c) 2026 the Quorvex developers";

/// Shows the title screen unless the run, the caller's terminal or the line speed says not to.
void showClosingScreen(RunState& state);

/// Writes text at column and row once per shine colour, pausing after each.
void shineText(HostServices& host, std::string_view text, int column, int row, int32_t framePause);

}  // namespace quorvex
