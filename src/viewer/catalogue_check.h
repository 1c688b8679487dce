// The display-directory half of the board check: the catalogue built as a run builds it,
// without stopping at a failure, and every bulletin looked at as the host would open it.
#pragma once

#include <vector>

#include "config/finding.h"
#include "viewer/run_state.h"

namespace quorvex {

/// Builds the catalogue of state's display directory (settings already loaded) and records
/// files numbered 999 or more, bulletins the host cannot open by root name and number or
/// only in forms it cannot show, skipped files, and a summary; the summary lists the new
/// bulletins when lastCallGiven.
void checkCatalogue(RunState& state, bool lastCallGiven, std::vector<Finding>& findings);

}  // namespace quorvex
