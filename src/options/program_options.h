// What the program does instead of a visit, as the command line asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/finding.h"

namespace quorvex {

/// What the program does instead of a visit: its help, its version, a check, a new board.
struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool check = false;  // check the profile and display directory instead of running
  bool quiet = false;  // the check prints only problems
  std::optional<std::string> newBoard;    // --new-board DIR: write a board and stop
  std::vector<Finding> settingsProblems;  // of DIR/board.conf: --check lists them, else refused
};

}  // namespace quorvex
