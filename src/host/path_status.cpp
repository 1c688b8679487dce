/*
 * Gives a fixed text, never null, for a path status; Missing, Readable and values outside the enum
 * share the last return.
 */
#include "host/file_system.h"

namespace quorvex {

const char* unreadableReason(PathStatus::Kind kind) {
  switch (kind) {
    case PathStatus::Unreadable:
      return "permission denied";
    case PathStatus::NotRegular:
      return "not a regular file";
    case PathStatus::Missing:
    case PathStatus::Readable:
      break;
  }
  return "no such file";
}

}  // namespace quorvex
