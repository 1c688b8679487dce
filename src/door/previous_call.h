// When a door's caller last called: what the module counts a bulletin as new against.
#pragma once

#include <string>

#include "door/drop_file.h"
#include "host/host_services.h"

namespace quorvex {

/// The caller's previous call, in a record's last-call fields (its flags left 0): the drop
/// file's "date last called" at 00:00, else never called. The door's own record of the
/// caller's visits to boardName, kept under callerHandle(dropFile), goes first once the
/// door keeps one.
UserRecord previousCallFor(const DropFile& dropFile, const std::string& boardName);

}  // namespace quorvex
