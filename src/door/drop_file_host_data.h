// What the module is told about a door's caller, from the board's drop file.
#pragma once

#include "door/drop_file.h"
#include "host/host_services.h"

namespace quorvex {

/// The caller's record: the colour flag, and the date last called at 00:00 when the drop
/// file gives one (else never called).
UserRecord userRecordOf(const DropFile& dropFile);

/// The line's speed in bits per second as the module takes it: 0 (a fast line) for a
/// caller at the board's own keyboard.
int32_t connectionSpeedOf(const DropFile& dropFile);

/// Sets the caller's record and the connection speed; the display directory stays as it is.
void applyDropFile(const DropFile& dropFile, HostData& hostData);

}  // namespace quorvex
