// What an account session reads of the board's settings, made by whoever starts the session
// from its own settings.
#pragma once

#include <optional>
#include <string>

#include "line/charset.h"

namespace quorvex {

struct AccountSettings {
  std::string usersFile;                 // the account store: a file, or a database server's URI
  std::optional<std::string> spoolFile;  // visits kept while the database server is down
  bool newUsers = true;                  // an unknown handle may register
  std::string boardName = "Quorvex";     // greeted with at the welcome
  /// The sysop's character set for every caller; Auto: each caller's own choice counts.
  Charset charset = Charset::Auto;
};

}  // namespace quorvex
