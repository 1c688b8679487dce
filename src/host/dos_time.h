// DOS packed date and time, the stamps a board's directory search reports.
#pragma once

#include <cstdint>
#include <ctime>

namespace quorvex {

struct DosStamp {
  uint16_t date = 0;  // bits 15-9 year since 1980, 8-5 month, 4-0 day
  uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
};

/// Packs a local wall-clock time; years outside 1980-2107 are clamped to that range.
DosStamp packDosStamp(const std::tm& local);
/// Packs a file time as local wall-clock time.
DosStamp dosStampOf(time_t when);

}  // namespace quorvex
