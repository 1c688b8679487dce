/*
 * Starts from the drop file's date and lets a visit remembered in the store replace it.
 */
#include "door/previous_call.h"

#include "accounts/account_time.h"
#include "door/drop_file_host_data.h"

namespace quorvex {

bool rememberableHandle(const std::string& handle) {
  return !handle.empty() && handle.size() <= kMaxDoorHandleBytes;
}

UserRecord previousCallFor(const DropFile& dropFile, const std::string& boardName,
                           AccountStore* store) {
  UserRecord previous = userRecordOf(dropFile);
  // userRecordOf may have set the colour flag, which has no place in this record.
  previous.userFlags = 0;
  const std::string& handle = callerHandle(dropFile);
  // Handles outside the length limits are never looked up.
  if (store == nullptr || !rememberableHandle(handle)) return previous;
  if (std::optional<DoorCaller> known = store->findDoorCaller(boardName, handle)) {
    setLastCall(previous, known->previousCall);
  }
  return previous;
}

}  // namespace quorvex
