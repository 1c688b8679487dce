/*
 * Packs local calendar time into the two 16-bit DOS fields, clamping years that seven bits can't
 * hold.
 */
#include "host/dos_time.h"

namespace quorvex {

DosStamp packDosStamp(const std::tm& local) {
  int year = local.tm_year + 1900;
  if (year < 1980) return DosStamp{static_cast<uint16_t>((0 << 9) | (1 << 5) | 1), 0};
  if (year > 2107) {
    return DosStamp{static_cast<uint16_t>((127 << 9) | (12 << 5) | 31),
                    static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
  }
  DosStamp stamp;
  // tm_mon counts from 0 and DOS months from 1, so 5 March 2024 packs as year 44, month 3, day 5.
  stamp.date =
      static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  stamp.time =
      static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return stamp;
}

DosStamp dosStampOf(time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return DosStamp{};
  return packDosStamp(local);
}

}  // namespace quorvex
