// The options of callers' accounts, and the sysop's commands on them.
#include "accounts/account_store.h"
#include "app/form_options.h"

namespace quorvex {

// The extern declaration in form_options.h gives this const array external linkage; without that
// include it would be local to this file. Nothing ties the text to the parser, so a new option
// needs both its lines here and a branch in parseAccountOption.
const char kAccountUsage[] =
    "Callers' accounts:\n"
    "  --users FILE          the account store, a file made when missing (mode 0600)\n"
    "  --users postgresql://[USER@]HOST[:PORT]/DATABASE\n"
    "                        the account store in a PostgreSQL database, for a board on\n"
    "                        several machines (any libpq connection URI; the password\n"
    "                        goes in ~/.pgpass or the file PGPASSFILE names, never in\n"
    "                        the URI); needs --spool\n"
    "  --spool FILE          with a PostgreSQL store: where visits are kept while the\n"
    "                        database is down, a file made when missing (mode 0600)\n"
    "  --list-users          list every handle with its first call, previous call\n"
    "                        (local time), number of calls, character set and any\n"
    "                        lock: in columns at a terminal, tab-separated otherwise;\n"
    "                        needs no --spool\n"
    "  --add-user HANDLE     add a caller; the password is read twice from the\n"
    "                        terminal, or once from standard input when that is no\n"
    "                        terminal\n"
    "  --remove-user HANDLE  remove a caller with their calls, after asking at the\n"
    "                        terminal; a caller on as HANDLE is told and their call ends\n"
    "  --yes                 with --remove-user: remove without asking (needed when\n"
    "                        standard input is no terminal)\n"
    "  --reset-password HANDLE\n"
    "                        set a caller's new password, read as for --add-user, and\n"
    "                        lift the handle's lock-out\n"
    "  --unlock HANDLE       forget the wrong passwords tried for a caller, lifting\n"
    "                        the handle's lock-out\n"
    "  --set-charset HANDLE auto|cp437|utf8\n"
    "                        what the caller's terminal reads from now on (auto: ask\n"
    "                        the terminal at each call)\n"
    "  --backup FILE         copy a SQLite store to FILE, a new file (mode 0600), while\n"
    "                        the board serves; for a PostgreSQL store use pg_dump\n"
    "  These go with --users (or --board) and run instead of a visit.\n"
    "  With --users, network callers log in (a handle and its password, or a new\n"
    "  handle registered on the spot) and the board remembers their previous call.\n"
    "  --no-new-users        unknown handles cannot register\n"
    "  --login               at this terminal, log in as network callers do\n"
    "\n";

namespace {

constexpr const char* kOneAccountCommand =
    "only one of --list-users, --add-user, --remove-user, --reset-password, --unlock, "
    "--set-charset and --backup at a time";
// The subject of two messages in checkAccountOptions, which append their own verb: " need ..." and
// " run on their own ...". A new command belongs in this list and in the one above.
constexpr const char* kAccountCommands =
    "--list-users, --add-user, --remove-user, --reset-password, --unlock, --set-charset and "
    "--backup";

/// Notes the sysop's command on the store; a second one is an error.
OptionRead chooseCommand(AccountOptions& options, AccountCommand command) {
  // known is true although the read failed: the option is one of this piece's, and the error is
  // about it. The same command given twice is refused too.
  if (options.accountCommand) return {true, kOneAccountCommand};
  options.accountCommand = std::move(command);
  return asksFor(Form::AccountCommand);
}

}  // namespace

// Handles one option per call and stores it; whether the options go together is left to
// checkAccountOptions. A value is taken only inside the branch that knows the name, so an option
// of another piece leaves words untouched.
OptionRead parseAccountOption(OptionWords& words, AccountOptions& options) {
  const std::string& name = words.name;
  // A reference, not a copy: takeValue fills words.value later, and the branches below read the
  // result through this name.
  const std::string& value = words.value;
  if (name == "--no-new-users") {
    options.noNewUsers = true;
  } else if (name == "--login") {
    options.login = true;
    return asksFor(Form::Login);
  } else if (name == "--yes") {
    options.yes = true;
  } else if (name == "--backup") {
    if (!words.takeValue()) return {true, "--backup needs a file name"};
    // Reached by "--backup=", where a value is attached but empty; the line above catches --backup
    // as the last word.
    if (value.empty()) return {true, "--backup needs a file name"};
    // The braces fill the fields by position: the file goes last, while handle commands put their
    // value second.
    AccountCommand command{AccountCommand::Backup, "", "", value};
    return chooseCommand(options, command);
  } else if (name == "--list-users") {
    return chooseCommand(options, AccountCommand{AccountCommand::ListUsers, "", "", ""});
  } else if (name == "--set-charset") {
    // Tested before the two words are taken, so a second command is reported as such even when its
    // words are missing. chooseCommand is therefore not needed further down.
    if (options.accountCommand) return {true, kOneAccountCommand};
    AccountCommand command{AccountCommand::SetCharset, "", "", ""};
    if (!words.takeTwoWords(command.handle, command.charset)) {
      return {true, "--set-charset needs a handle and auto, cp437 or utf8"};
    }
    // The match is exact and in lower case: "UTF8" is refused.
    if (command.charset != "auto" && command.charset != "cp437" && command.charset != "utf8") {
      return {true, "--set-charset: expected auto, cp437 or utf8, got " + command.charset};
    }
    options.accountCommand = command;
    return asksFor(Form::AccountCommand);
  } else if (name == "--users" || name == "--spool") {
    if (!words.takeValue()) return {true, name + " needs a value"};
    if (name == "--users") {
      if (value.empty()) return {true, "--users needs a file name or a postgresql:// URI"};
      // A plain assignment, so when the option is repeated the last value stands.
      options.usersFile = value;
    } else {
      if (value.empty()) return {true, "--spool needs a file name"};
      options.spoolFile = value;
    }
  } else if (name == "--add-user" || name == "--remove-user" || name == "--reset-password" ||
             name == "--unlock") {
    if (!words.takeValue()) return {true, name + " needs a value"};
    // The last arm is reached only by --reset-password, because the condition above admits just
    // four names. A name added there without an arm here would reset a password.
    AccountCommand::Action action = name == "--add-user"      ? AccountCommand::AddUser
                                    : name == "--remove-user" ? AccountCommand::RemoveUser
                                    : name == "--unlock"      ? AccountCommand::Unlock
                                                              : AccountCommand::ResetPassword;
    return chooseCommand(options, AccountCommand{action, value, "", ""});
  } else {
    return notThisForm();
  }
  // The defaults of OptionRead: known, no error, and no form asked for. --yes, --no-new-users,
  // --users and --spool end here, so they do not choose a form by themselves.
  return {};
}

// Judges the options as a whole, so it must run after all of them are read; their order on the
// command line then does not matter. The first rule broken gives the message, and later ones go
// unreported.
UsageError checkAccountOptions(const HostOptions& options) {
  const bool listening = asks(options, Form::Listener);
  const bool login = asks(options, Form::Login);
  const bool command = asks(options, Form::AccountCommand);
  if ((login || options.noNewUsers) && !options.usersFile) {
    return "--login and --no-new-users need --users FILE";
  }
  if (login && (options.inputFile || listening)) {
    return "--login is for a caller at this terminal: not with --input or --listen";
  }
  // command is tested before accountCommand is dereferenced. That holds because the branches above
  // that ask for Form::AccountCommand also set accountCommand; keep the two together.
  if (options.yes && (!command || options.accountCommand->action != AccountCommand::RemoveUser)) {
    return "--yes goes with --remove-user";
  }
  if (command && !options.usersFile) {
    return std::string(kAccountCommands) + " need --users FILE or --board DIR";
  }
  // False for a file store and also when there is no store at all.
  bool database = options.usersFile && isPostgresUri(*options.usersFile);
  // A listing only reads: it needs no place for visits to wait.
  bool onlyReads = command && (options.accountCommand->action == AccountCommand::ListUsers ||
                               options.accountCommand->action == AccountCommand::Backup);
  // With a PostgreSQL store and no --spool, --list-users and --backup pass this rule, while
  // --add-user, --login or a listener is refused.
  if (database && !options.spoolFile && !onlyReads) {
    return "--users postgresql://... needs --spool FILE, where visits wait while the database "
           "is down";
  }
  // Also catches --spool without any --users, since database is false then.
  if (options.spoolFile && !database) {
    return "--spool goes with a PostgreSQL store (--users postgresql://...)";
  }
  // A command ends the program once it has run, so it cannot share a command line with a form that
  // does something else.
  if (command && (listening || asks(options, Form::Check))) {
    return std::string(kAccountCommands) + " run on their own, without --listen or --check";
  }
  return std::nullopt;
}

}  // namespace quorvex
