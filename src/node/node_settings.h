// What a node uses of the board's settings, and nothing more: the listener writes it once at
// its start and hands it to every node it starts (node_settings_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "line/charset.h"

namespace quorvex {

struct NodeSettings {
  // The board as the module sees it.
  std::string displayDirectory = "./";
  std::string modulePath;
  std::vector<std::string> moduleArguments;
  UserRecord user{0, 0, 0, 0, 0, kColourTerminal};  // never called before, colour terminal
  int32_t speed = 0;
  std::optional<std::string> traceFile;  // each node writes FILE[.MACHINE].N
  Charset charset = Charset::Auto;
  bool mono = false;  // no colour question: the user record's colour bit decides
  bool ansi = false;  // a colour caller without asking
  std::string boardName = "Quorvex";

  // How long a caller may be silent, at the bulletins and in a download.
  int idleSeconds = 300;
  int transferIdleSeconds = 60;

  // Callers' accounts.
  std::optional<std::string> usersFile;  // none: a board without accounts
  std::optional<std::string> spoolFile;
  bool noNewUsers = false;

  // The machine's name in traces (none: the trace names no machine) and in the log.
  std::optional<std::string> machine;
  std::string logMachine = "localhost";

  // The web page.
  std::string webOrigin;
  std::vector<std::string> trustedProxies;
};

}  // namespace quorvex
