// What the program does instead of a visit, as the command line asks.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/finding.h"

namespace quorvex {

/// What the program runs: a caller's visit in one of its forms, or something instead of a
/// visit. Named by the options that ask for it as the command line is read.
enum class Form {
  Local,           // the caller at this terminal, or a script of keys
  Login,           // the caller at this terminal, logging in (--login)
  Door,            // --door
  Listener,        // --listen, --listen-web, --listen-ssh
  Check,           // --check
  AccountCommand,  // --list-users, --add-user, ...
  NodeCommand,     // --who, --hangup, --send
  NewBoard,        // --new-board
  Help,            // --help
  Version,         // --version
};

/// What the program does instead of a visit: its help, its version, a check, a new board.
struct ProgramOptions {
  /// Every form an option asked for, as the options were read; more than one that cannot go
  /// together is a usage error.
  std::set<Form> formsAsked;
  /// The one the program runs, chosen from formsAsked once the command line is read.
  Form form = Form::Local;
  bool help = false;
  bool version = false;
  bool check = false;  // check the profile and display directory instead of running
  bool quiet = false;  // the check prints only problems
  std::optional<std::string> newBoard;    // --new-board DIR: write a board and stop
  std::vector<Finding> settingsProblems;  // of DIR/board.conf: --check lists them, else refused
};

}  // namespace quorvex
