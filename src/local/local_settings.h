// The local form's own settings: the caller at this terminal, or a script of keys.
#pragma once

#include <optional>
#include <string>

#include "visit/visit_settings.h"

namespace quorvex {

/// What one local visit runs with, made by the program from its command line.
struct LocalSettings {
  VisitSettings visit;
  /// --input: the caller's keys come from this file (else from standard input).
  std::optional<std::string> inputFile;
  /// The sysop's log is a file (--log), not the caller's own screen: its lines need not wait
  /// until the terminal is put back.
  bool logToFile = false;
};

}  // namespace quorvex
