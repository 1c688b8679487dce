// Sends a bulletin's display file to the caller through the host.
#pragma once

#include <optional>

#include "viewer/run_state.h"

namespace quorvex {

/// Sends the colour or plain file of bulletin (asked for when none is given), asking which
/// when both exist. Returns after the send or after a message.
void downloadBulletin(RunState& state, std::optional<int> bulletin);

}  // namespace quorvex
