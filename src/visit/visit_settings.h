// What a visit is set up from: the part of every form's own settings that the visit reads,
// as plain values made from the command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "line/charset.h"

namespace quorvex {

/// Whether the caller's terminal shows colour: as the sysop said, or left to the form (asked
/// on a network line, the drop file's word in a door, colour at this terminal).
enum class ColourChoice { Ask, Mono, Ansi };

/// Where a visit's trace goes and how its file is named.
struct TraceSettings {
  std::optional<std::string> file;  // --trace FILE; none: no trace
  /// --machine: a node's trace is FILE.MACHINE.N rather than FILE.N, so machines sharing a
  /// folder never write one file.
  std::optional<std::string> machine;
};

/// One visit's own settings, whatever form the caller came by.
struct VisitSettings {
  /// The module's argv[0]: its default profile is beside it.
  std::string modulePath;
  /// What the sysop gave the module (everything after the first --).
  std::vector<std::string> moduleArguments;
  /// The caller as the module first sees them: never called before, or as --last-call says.
  UserRecord user{0, 0, 0, 0, 0, kColourTerminal};
  /// Where the display files are; ends with a path separator.
  std::string displayDirectory = "./";
  /// The connection speed the module sees (0: fast).
  int32_t speed = 0;
  ColourChoice colour = ColourChoice::Ask;
  /// What the caller's terminal reads; Auto leaves it to the form (the terminal's type).
  Charset charset = Charset::Auto;
  /// A caller who types nothing for this long is let go; 0: never.
  std::chrono::seconds idleLimit{0};
  /// A caller from elsewhere (a network caller, a door's, one who logs in) sees no path of
  /// the board's files.
  bool hideServerPaths = false;
  /// Where sent files are delivered at this terminal; none: downloads off unless the form
  /// sends them its own way.
  std::optional<std::string> downloadDirectory;
  TraceSettings trace;
};

}  // namespace quorvex
