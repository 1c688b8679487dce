#include "door/previous_call.h"

#include "door/drop_file_host_data.h"

namespace quorvex {

UserRecord previousCallFor(const DropFile& dropFile, const std::string& /*boardName*/) {
  UserRecord previous = userRecordOf(dropFile);
  previous.userFlags = 0;
  return previous;
}

}  // namespace quorvex
