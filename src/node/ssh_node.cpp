#include "node/ssh_node.h"

#include <strings.h>

#include <thread>

#include "accounts/hash_limiter.h"
#include "login/account_session.h"
#include "login/login.h"
#include "node/node.h"
#include "node/node_records.h"
#include "ssh/ssh_line.h"
#include "telnet/terminal_charset.h"
#include "transfer/zmodem_sender.h"

namespace quorvex {
namespace {

/// The user name that asks for the board's registration instead of a login.
bool asksToRegister(const std::string& user) {
  return strcasecmp(user.c_str(), "new") == 0;
}

/// Who may in over SSH: without --users everyone; with it the user "new" to register, and
/// a handle with its password, checked as at the telnet login.
SshLogin loginFor(const HostOptions& options, std::optional<AccountSession>& account,
                  const std::string& address, const CallerLog& log, int& wrongPasswords) {
  SshLogin login;
  login.log = log;
  Deadline hashDeadline = Clock::now() + login.setupTime;
  login.withoutPassword = [&account](const std::string& user) {
    if (!account) return true;
    account->registering = asksToRegister(user);
    return account->registering;
  };
  login.password = [&options, &account, address, log, hashDeadline, &wrongPasswords](
                       const std::string& user, const std::string& password) {
    if (!account) return true;
    account->registering = asksToRegister(user);
    if (account->registering) return true;
    std::string error;
    // A store that cannot be reached lets the caller in to be told so by the session.
    if (!account->openStore(error)) return true;
    HashLimiter hashes(hashSlotDirectoryFor(*options.usersFile, options.spoolFile));
    LoginResult result =
        checkPassword(*account->store, hashes, user, password, address, hashDeadline, log);
    if (result.outcome == LoginOutcome::StoreDown) {
      account->store.reset();
      return true;
    }
    if (result.outcome == LoginOutcome::LoggedIn) {
      account->loggedInBefore = result;
      return true;
    }
    ++wrongPasswords;
    std::this_thread::sleep_for(LoginRules{}.failurePause);
    return false;
  };
  return login;
}

}  // namespace

std::optional<std::string> sshHostKeyPath(const HostOptions& options) {
  if (options.sshHostKey) return options.sshHostKey;
  if (!options.usersFile || isPostgresUri(*options.usersFile)) return std::nullopt;
  size_t slash = options.usersFile->rfind('/');
  std::string directory = slash == std::string::npos ? "" : options.usersFile->substr(0, slash + 1);
  return directory + "ssh_host_ed25519_key";
}

int runSshNode(int fd, int number, const std::string& address, const SshServer& server,
               const HostOptions& options, const std::string& modulePath, CallLog& log,
               BoardCounters* counters) {
  listenForShutdown();
  CallerLog nodeLog = log.placed({number, address});
  std::optional<AccountSession> account;
  if (options.usersFile) {
    account.emplace(options, address, nodeLog);
    account->counters = counters;
  }
  int wrongPasswords = 0;
  SshLogin login = loginFor(options, account, address, nodeLog, wrongPasswords);
  std::string why;
  std::unique_ptr<SshLine> line = acceptSshCaller(server, fd, login, why);
  if (!line) {
    nodeLog("ssh: " + boardText(why));
    if (wrongPasswords > 0 && counters != nullptr) ++counters->loginsRefused;
    return kNodeNoVisit;
  }
  // In by its password (or on a board without accounts); "new" still registers its handle.
  SharedNodeRecords* records = sharedNodeRecords();
  if (records != nullptr && !(account && account->registering)) records->authenticate(number, "");
  NodeVisit visit;
  visit.number = number;
  visit.address = address;
  visit.cp437 = chosenCharset(options.charset, charsetForTerminalType(line->terminalType())) ==
                Charset::Cp437;
  visit.account = account ? &*account : nullptr;
  visit.counters = counters;
  // Downloads go by ZMODEM over the channel, which carries every byte as it is.
  visit.fileSender = [&](LineCaller& caller, const std::string& handle) {
    return zmodemFileSender({caller, handle, nodeLog, counters}, {*line, false});
  };
  int status = runNodeVisit(*line, visit, options, modulePath, log);
  line->close();
  return status;
}

}  // namespace quorvex
