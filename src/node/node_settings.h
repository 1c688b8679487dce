// What a node uses of the board's settings, and nothing more: the listener writes it once at
// its start and hands it to every node it starts (node_settings_text.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "login/account_settings.h"
#include "visit/visit_settings.h"

namespace quorvex {

struct NodeSettings {
  /// Each caller's visit, the same on every node: the board's paths hidden, the idle limit.
  VisitSettings visit;
  /// Callers' accounts; none on a board without them.
  std::optional<AccountSettings> accounts;
  /// The board's name on the web page.
  std::string boardName = "Quorvex";
  /// A download with nothing moving for this long ends.
  int transferIdleSeconds = 60;
  /// The machine's name in the log.
  std::string logMachine = "localhost";
  /// One more origin the web page may be called from.
  std::string webOrigin;
  /// Balancers whose X-Forwarded-For names the browser caller.
  std::vector<std::string> trustedProxies;
};

}  // namespace quorvex
