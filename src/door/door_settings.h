// The door's own settings: one caller of another board, described by its drop file.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "options/door_options.h"
#include "visit/visit_settings.h"

namespace quorvex {

/// What a door runs with, made by the program from its command line.
struct DoorSettings {
  /// The visit's settings; the drop file gives the caller's speed, previous call and colour.
  VisitSettings visit;
  /// The drop file, the node and the caller's line.
  DoorOptions door;
  /// The board's name, under which the caller's visit is remembered.
  std::string boardName = "Quorvex";
  /// The store the caller's visits are remembered in (--users); none: not remembered.
  std::optional<std::string> usersFile;
  /// Where visits wait while the store's database server is down (--spool).
  std::optional<std::string> spoolFile;
  /// A download with nothing moving for this long ends.
  std::chrono::seconds transferIdle{60};
};

}  // namespace quorvex
