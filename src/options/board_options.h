// The board and the caller as the module sees them, as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "line/charset.h"

namespace quorvex {

/// The board and the caller as the module sees them: what every form's visit reads.
struct BoardOptions {
  std::optional<std::string> boardDirectory;  // --board DIR: profile, display files, accounts
  std::string displayDirectory = "./";
  bool displayDirectoryGiven = false;
  std::optional<std::string> modulePath;
  UserRecord user{0, 0, 0, 0, 0, kColourTerminal};  // never called before, colour terminal
  bool lastCallGiven = false;                       // --last-call was given
  int32_t speed = 0;
  bool speedGiven = false;
  std::optional<std::string> traceFile;
  Charset charset = Charset::Auto;    // --charset, --cp437; Auto: as the terminal's type says
  bool monoGiven = false;             // --mono: no colour question on a network line
  bool ansiGiven = false;             // --ansi: a colour caller without asking
  std::string boardName = "Quorvex";  // --board-name: the door's board, the web page's name
  std::vector<std::string> moduleArguments;  // everything after the first --
};

}  // namespace quorvex
