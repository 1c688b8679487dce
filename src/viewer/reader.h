// Reads the bulletins one after another, with the command prompt after each.
#pragma once

#include "viewer/run_state.h"

namespace quorvex {

/// Shows every existing bulletin (only the new ones with NewOnly) in ascending order until
/// the last is passed or the caller types Q. Leaves currentPrompt on the Auto texts.
void readSequentially(RunState& state);

}  // namespace quorvex
