/*
 * Carries the colour flag, last-call date and line speed of a parsed drop file over into the
 * host's structures.
 */
#include "door/drop_file_host_data.h"

namespace quorvex {

UserRecord userRecordOf(const DropFile& dropFile) {
  UserRecord user;
  if (dropFile.colour) user.userFlags |= kColourTerminal;
  // The year is stored as an offset, so 2024 becomes 124; without a date, day, month and year all
  // stay 0.
  if (dropFile.lastCalled) {
    // The reader only gives years the record can hold (1900-2155).
    user.lastCallYear = static_cast<uint8_t>(dropFile.lastCalled->year - 1900);
    user.lastCallMonth = static_cast<uint8_t>(dropFile.lastCalled->month);
    user.lastCallDay = static_cast<uint8_t>(dropFile.lastCalled->day);
  }
  return user;
}

int32_t connectionSpeedOf(const DropFile& dropFile) {
  return dropFile.commType == CommType::Local ? 0 : dropFile.baud;
}

void applyDropFile(const DropFile& dropFile, HostData& hostData) {
  hostData.user = userRecordOf(dropFile);
  hostData.connectionSpeed = connectionSpeedOf(dropFile);
}

}  // namespace quorvex
