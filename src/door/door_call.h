// quorvex as a door of another board: one caller, described by the board's drop file.
#pragma once

#include <string>

#include "accounts/account_store.h"
#include "door/door_settings.h"
#include "door/drop_file.h"
#include "visit/run_visit.h"

namespace quorvex {

/// What a visit is set up with for the caller a drop file describes: the module's argv,
/// colour (unless --mono or --ansi decide), code page 437 (unless --charset utf8), the
/// line's speed, the previous call (see previousCallFor) and the time left, counted from now.
VisitSetup doorVisitSetup(const DropFile& dropFile, const DoorSettings& settings,
                          AccountStore* store);

/// Runs the door: reads the drop file named by settings.door.dropFile, opens the caller's line
/// and runs one visit, remembered in the --users store under the board's name; the exit status
/// (0 once the visit ran, however it ended; 1 when the host failed; 2 for a drop file or
/// command line it cannot use, with nothing sent to the caller).
int runDoor(const DoorSettings& settings);

}  // namespace quorvex
