// Callers' accounts and the sysop's commands on them, as the command line gives them.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// A sysop's command on the account store, run instead of a visit.
struct AccountCommand {
  enum Action { ListUsers, AddUser, RemoveUser, ResetPassword, Unlock, SetCharset, Backup };
  Action action = ListUsers;
  std::string handle;   // none for ListUsers and Backup
  std::string charset;  // SetCharset: auto, cp437 or utf8
  std::string file;     // Backup: where the copy goes, a file that must not exist yet
};

/// Callers' accounts, and the sysop's commands on them.
struct AccountOptions {
  std::optional<std::string> usersFile;          // --users: the account store (file or URI)
  std::optional<std::string> spoolFile;          // --spool: visits kept while the database is down
  std::optional<AccountCommand> accountCommand;  // --list-users, --add-user, ...
  bool noNewUsers = false;                       // unknown handles cannot register
  bool login = false;                            // the terminal's caller logs in too
  bool yes = false;                              // --yes: --remove-user without asking
};

}  // namespace quorvex
