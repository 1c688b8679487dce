#include "app/account_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "accounts/account_store.h"
#include "accounts/account_time.h"
#include "accounts/handle.h"
#include "accounts/password.h"
#include "accounts/spooled_store.h"
#include "accounts/sqlite_backup.h"
#include "app/sysop_action_log.h"
#include "app/table_output.h"
#include "login/password_prompt.h"

namespace quorvex {

namespace {

/// A sysop who waits at the keyboard waits for a hash slot this long at most.
constexpr std::chrono::minutes kHashWait(10);

// Gives back the exit status 1, so a command can print its reason and leave in one statement.
int failure(const std::string& message) {
  std::fprintf(stderr, "quorvex: %s\n", message.c_str());
  return 1;
}

int unknownHandle(const std::string& handle) {
  return failure("no such user: " + handle);
}

/// The lock column: until when password tries from addresses the handle never logged in from
/// are held back, in local time; empty when they are not.
std::string lockText(AccountStore& store, const Account& account, UtcSeconds now) {
  std::optional<UtcSeconds> until = store.lockOut(account.handle, "", now).until;
  return until ? "locked until " + localTimeText(*until) : "";
}

int listUsers(AccountStore& store) {
  // Taken once, so that the locks of all rows are judged at the same moment.
  const UtcSeconds now = utcSecondsNow();
  std::vector<std::vector<std::string>> rows{
      {"handle", "first call", "previous call", "calls", "charset", "lock"}};
  for (const Account& account : store.list()) {
    rows.push_back({account.handle, localTimeText(account.firstCall),
                    localTimeText(account.previousCall), std::to_string(account.calls),
                    charsetName(account.charset), lockText(store, account, now)});
  }
  // The choice follows standard output alone: a listing piped into a program gets tabs even when
  // the sysop types at a terminal.
  printTable(rows, isatty(STDOUT_FILENO) != 0);
  return 0;
}

int setCharset(AccountStore& store, const HostOptions& options, const std::string& handle,
               const std::string& name) {
  std::optional<Charset> charset = charsetNamed(name);
  if (!charset) return failure("--set-charset: expected auto, cp437 or utf8, got " + name);
  std::optional<Account> account = store.find(handle);
  if (!account || !store.setCharset(handle, *charset)) return unknownHandle(handle);
  std::printf("%s's terminal reads %s from the next call.\n", account->handle.c_str(),
              charsetName(*charset));
  logSysopAction(options, "set-charset " + callerText(account->handle) + " " +
                              boardText(charsetName(*charset)));
  return 0;
}

/// The new password's hash, or nothing with the reason printed.
std::optional<std::string> newPasswordHash(const HostOptions& options) {
  std::string error;
  // Handing over stderr keeps standard output free for the command's result.
  std::optional<std::string> password = readNewPassword(STDIN_FILENO, stderr, error);
  if (!password) {
    failure(error);
    return std::nullopt;
  }
  // Relies on options.usersFile being set, which runAccountCommand tests before it runs a command.
  // The ten minutes start only here, so time spent typing the password does not count against
  // them.
  HashLimiter limiter(hashSlotDirectoryFor(*options.usersFile, options.spoolFile));
  std::optional<std::string> hash = hashPassword(*password, limiter, Clock::now() + kHashWait);
  // Comes before the result is tested, so the plain password is forgotten whether or not the
  // hashing got its slot.
  forgetPassword(*password);
  if (!hash) failure("the machine is too busy hashing passwords; try again later");
  return hash;
}

int addUser(AccountStore& store, const HostOptions& options, const std::string& handle) {
  if (std::optional<std::string> problem = handleProblem(handle)) return failure(*problem);
  if (store.find(handle)) return failure("a user with that handle exists already: " + handle);
  std::optional<std::string> hash = newPasswordHash(options);
  if (!hash) return 1;
  Registration registration{handle, *hash, Charset::Auto, std::nullopt, utcSecondsNow(), 0};
  if (store.registerAccount(registration) != Registered::Added) {
    return failure("a user with that handle exists already: " + handle);
  }
  std::printf("Added user %s.\n", handle.c_str());
  logSysopAction(options, "add-user " + callerText(handle));
  return 0;
}

/// "Ava and her 12 calls", the words of the question and of its refusal.
std::string withCalls(const Account& account) {
  return account.handle + " and her " + std::to_string(account.calls) +
         (account.calls == 1 ? " call" : " calls");
}

/// Asks question at the terminal on standard input; true for y or yes, in any letter case.
bool sysopAgrees(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  std::string answer;
  // One line, bounded: what matters is its first word.
  for (char c; answer.size() < 64 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) {
    answer += c;
  }
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return answer == "y" || answer == "yes";
}

int removeUser(AccountStore& store, const HostOptions& options, const std::string& handle) {
  // Named as stored: the sysop may have typed it in another letter case.
  std::optional<Account> account = store.find(handle);
  if (!account) return unknownHandle(handle);
  if (!options.yes) {
    // Removing cannot be undone: a script must say so, a sysop at the keyboard is asked.
    if (isatty(STDIN_FILENO) == 0) {
      std::fprintf(stderr,
                   "quorvex: nothing removed: standard input is no terminal to ask whether to "
                   "remove %s; add --yes to remove without asking\n",
                   withCalls(*account).c_str());
      return 2;
    }
    if (!sysopAgrees("Remove " + withCalls(*account) + "?")) {
      std::printf("Nothing removed.\n");
      return 1;
    }
  }
  if (!store.remove(handle)) return unknownHandle(handle);
  std::printf("Removed user %s.\n", account->handle.c_str());
  logSysopAction(options, "remove-user " + callerText(account->handle) + " (" +
                              boardText(static_cast<long long>(account->calls)) +
                              (account->calls == 1 ? LogText(" call)") : LogText(" calls)")));
  std::fputs(endCallsOfRemoved(options, account->handle).c_str(), stdout);
  return 0;
}

int backUp(const HostOptions& options, const std::string& file) {
  if (isPostgresUri(*options.usersFile)) {
    std::fprintf(stderr,
                 "quorvex: --backup copies a SQLite store; back up a PostgreSQL store with "
                 "pg_dump (see Backups in the README)\n");
    return 2;
  }
  if (std::optional<std::string> problem = backupSqliteStore(*options.usersFile, file)) {
    return failure(*problem);
  }
  std::printf("The accounts are copied to %s.\n", file.c_str());
  logSysopAction(options, "backup to " + boardText(file));
  return 0;
}

int resetPassword(AccountStore& store, const HostOptions& options, const std::string& handle) {
  std::optional<Account> account = store.find(handle);
  if (!account) return unknownHandle(handle);
  std::optional<std::string> hash = newPasswordHash(options);
  if (!hash) return 1;
  if (!store.setPassword(handle, *hash)) return unknownHandle(handle);
  std::printf("New password set for %s; its lock-out is lifted.\n", account->handle.c_str());
  logSysopAction(options, "reset-password " + callerText(account->handle));
  return 0;
}

int unlockUser(AccountStore& store, const HostOptions& options, const std::string& handle) {
  std::optional<Account> account = store.find(handle);
  if (!account || !store.unlock(handle)) return unknownHandle(handle);
  std::printf("The lock-out of %s is lifted.\n", account->handle.c_str());
  logSysopAction(options, "unlock " + callerText(account->handle));
  return 0;
}

}  // namespace

int runAccountCommand(const HostOptions& options) {
  if (!options.accountCommand || !options.usersFile) return failure("no account command");
  const std::string& users = *options.usersFile;
  const AccountCommand& command = *options.accountCommand;
  // A copy needs neither the spool flushed nor a store opened (which would make a missing one).
  if (command.action == AccountCommand::Backup) return backUp(options, command.file);
  try {
    std::string error;
    std::unique_ptr<AccountStore> store = openAccountStore(users, options.spoolFile, error);
    if (!store) return failure(error);
    // Visits kept while the database was down go first, so a listing counts them (a listing
    // of a database store without --spool has none to flush).
    SpoolFlush flushed = flushSpoolIfAny(*store);
    if (flushed.error) {
      std::fprintf(stderr, "quorvex: %lld visits still wait in the spool: %s\n",
                   static_cast<long long>(flushed.pending), flushed.error->c_str());
    }
    switch (command.action) {
      case AccountCommand::ListUsers:
        return listUsers(*store);
      case AccountCommand::AddUser:
        return addUser(*store, options, command.handle);
      case AccountCommand::RemoveUser:
        return removeUser(*store, options, command.handle);
      case AccountCommand::ResetPassword:
        return resetPassword(*store, options, command.handle);
      case AccountCommand::Unlock:
        return unlockUser(*store, options, command.handle);
      case AccountCommand::SetCharset:
        return setCharset(*store, options, command.handle, command.charset);
      case AccountCommand::Backup:
        break;
    }
  } catch (const std::exception& problem) {
    return failure(problem.what());
  }
  return 1;
}

}  // namespace quorvex
