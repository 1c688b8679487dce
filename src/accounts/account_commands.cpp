/*
 * Carries out one account command on the user store and turns the outcome into a status: 0 with a
 * line on standard output, or 1 with the reason on standard error. runAccountCommand opens the
 * store, flushes spooled visits, then hands the store to the function for the chosen action.
 * Adding a user and resetting a password share one prompt-and-hash step, which finishes before the
 * store is changed. Exceptions thrown along the way are reported like other failures.
 */
#include "accounts/account_commands.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "accounts/account_store.h"
#include "accounts/account_time.h"
#include "accounts/handle.h"
#include "accounts/password.h"
#include "accounts/password_prompt.h"
#include "accounts/spooled_store.h"

namespace quorvex {

namespace {

/// A sysop who waits at the keyboard waits for a hash slot this long at most.
constexpr std::chrono::minutes kHashWait(10);

// Returns the failing status so that callers can report and leave in one statement.
int failure(const std::string& message) {
  std::fprintf(stderr, "quorvex: %s\n", message.c_str());
  return 1;
}

int unknownHandle(const std::string& handle) {
  return failure("no such user: " + handle);
}

int listUsers(AccountStore& store) {
  std::printf("handle\tfirst call\tprevious call\tcalls\n");
  for (const Account& account : store.list()) {
    std::printf("%s\t%s\t%s\t%lld\n", account.handle.c_str(),
                localTimeText(account.firstCall).c_str(),
                localTimeText(account.previousCall).c_str(), static_cast<long long>(account.calls));
  }
  return 0;
}

/// The new password's hash, or nothing with the reason printed.
std::optional<std::string> newPasswordHash(const HostOptions& options) {
  std::string error;
  std::optional<std::string> password = readNewPassword(STDIN_FILENO, stderr, error);
  if (!password) {
    failure(error);
    return std::nullopt;
  }
  // Dereferences usersFile without a test, because runAccountCommand has already refused options
  // that lack it.
  HashLimiter limiter(hashSlotDirectoryFor(*options.usersFile, options.spoolFile));
  std::optional<std::string> hash = hashPassword(*password, limiter, Clock::now() + kHashWait);
  // Done before the hash is tested, so the plain password is dropped on the busy path too.
  forgetPassword(*password);
  if (!hash) failure("the machine is too busy hashing passwords; try again later");
  return hash;
}

int addUser(AccountStore& store, const HostOptions& options, const std::string& handle) {
  if (std::optional<std::string> problem = handleProblem(handle)) return failure(*problem);
  // Spares the sysop typing a password for a taken handle. It doesn't settle the matter:
  // registerAccount below decides, since the handle may be taken while the prompt waits.
  if (store.find(handle)) return failure("a user with that handle exists already: " + handle);
  std::optional<std::string> hash = newPasswordHash(options);
  // newPasswordHash has printed the reason by now, so only the status is left to return.
  if (!hash) return 1;
  Registration registration{handle, *hash, Charset::Auto, std::nullopt, std::time(nullptr), 0};
  if (store.registerAccount(registration) != Registered::Added) {
    return failure("a user with that handle exists already: " + handle);
  }
  std::printf("Added user %s.\n", handle.c_str());
  return 0;
}

int removeUser(AccountStore& store, const std::string& handle) {
  if (!store.remove(handle)) return unknownHandle(handle);
  std::printf("Removed user %s.\n", handle.c_str());
  return 0;
}

int resetPassword(AccountStore& store, const HostOptions& options, const std::string& handle) {
  // Looked up before the prompt so an unknown handle fails at once, and kept so the closing
  // message can show the handle as the account holds it.
  std::optional<Account> account = store.find(handle);
  if (!account) return unknownHandle(handle);
  std::optional<std::string> hash = newPasswordHash(options);
  if (!hash) return 1;
  // The account can vanish while the prompt waits; that is reported as an unknown user.
  if (!store.setPassword(handle, *hash)) return unknownHandle(handle);
  std::printf("New password set for %s; its lock-out is lifted.\n", account->handle.c_str());
  return 0;
}

int unlockUser(AccountStore& store, const std::string& handle) {
  std::optional<Account> account = store.find(handle);
  if (!account || !store.unlock(handle)) return unknownHandle(handle);
  std::printf("The lock-out of %s is lifted.\n", account->handle.c_str());
  return 0;
}

}  // namespace

int runAccountCommand(const HostOptions& options) {
  if (!options.accountCommand || !options.usersFile) return failure("no account command");
  const std::string& users = *options.usersFile;
  const AccountCommand& command = *options.accountCommand;
  try {
    std::string error;
    std::unique_ptr<AccountStore> store = openAccountStore(users, options.spoolFile, error);
    if (!store) return failure(error);
    // Visits kept while the database was down go first, so a listing counts them.
    SpoolFlush flushed = flushSpoolIfAny(*store);
    // Visits that can't be flushed only cause a warning. The command still runs, so a listing may
    // then lack the waiting visits.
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
        return removeUser(*store, command.handle);
      case AccountCommand::ResetPassword:
        return resetPassword(*store, options, command.handle);
      case AccountCommand::Unlock:
        return unlockUser(*store, command.handle);
    }
  } catch (const std::exception& problem) {
    return failure(problem.what());
  }
  // Reached only when the action matches none of the cases, as each of them returns.
  return 1;
}

}  // namespace quorvex
