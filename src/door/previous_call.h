// When a door's caller last called: what the module counts a bulletin as new against.
#pragma once

#include <string>

#include "accounts/account_store.h"
#include "door/drop_file.h"
#include "host/host_services.h"

namespace quorvex {

/// The caller's previous call, in a record's last-call fields (its flags left 0): the
/// caller's latest visit to boardName in store (when there is one and it knows the caller,
/// by callerHandle(dropFile)), else the drop file's "date last called" at 00:00, else never
/// called. A failing store throws StoreError.
UserRecord previousCallFor(const DropFile& dropFile, const std::string& boardName,
                           AccountStore* store);

/// True when the door can remember the caller under handle: a store takes 1 to
/// kMaxDoorHandleBytes bytes.
bool rememberableHandle(const std::string& handle);

}  // namespace quorvex
