/*
 * Takes one SSH caller from the connected socket through login and visit to the closing of the
 * line, and works out where the host key file lies. When the board has accounts, runSshNode
 * creates one AccountSession that first answers the login's questions and then goes on into the
 * visit. A failed login ends the node before any visit is set up.
 */
#include "node/ssh_node.h"

#include "login/account_session.h"
#include "node/node.h"
#include "node/node_records.h"
#include "ssh/ssh_line.h"
#include "telnet/terminal_charset.h"
#include "transfer/zmodem_sender.h"

namespace quorvex {
namespace {

/// Who may in over SSH: without --users everyone; with it what the caller's account session
/// accepts.
SshLogin loginFor(AccountSession* account, const CallerLog& log) {
  // Both callbacks keep the bare account pointer, so the session must outlive the login; a null
  // pointer lets everyone in.
  SshLogin login;
  login.log = log;
  login.withoutPassword = [account](const std::string& user) {
    return account == nullptr || account->acceptsWithoutPassword(user);
  };
  login.password = [account](const std::string& user, const std::string& password) {
    return account == nullptr || account->acceptsPassword(user, password);
  };
  return login;
}

}  // namespace

std::optional<std::string> sshHostKeyPath(const std::optional<std::string>& keyFile,
                                          const std::optional<std::string>& usersFile) {
  if (keyFile) return keyFile;
  // A database address has no directory to put a key beside.
  if (!usersFile || isPostgresUri(*usersFile)) return std::nullopt;
  size_t slash = usersFile->rfind('/');
  // The slash is kept: /srv/q/users gives /srv/q/, while a bare users gives an empty directory and
  // so a name relative to the working directory.
  std::string directory = slash == std::string::npos ? "" : usersFile->substr(0, slash + 1);
  return directory + "ssh_host_ed25519_key";
}

int runSshNode(int fd, int number, const std::string& address, const SshServer& server,
               const NodeSettings& settings, CallLog& log, const NodeShares& shares) {
  listenForShutdown();
  CallerLog nodeLog = log.placed({number, address});
  std::optional<AccountSession> account;
  if (settings.accounts) {
    // The session's deadline uses the default setupTime of a fresh SshLogin, which loginFor also
    // leaves unchanged.
    account.emplace(AccountSession::sshCaller(*settings.accounts, address, nodeLog, shares.counters,
                                              Clock::now() + SshLogin{}.setupTime));
  }
  SshLogin login = loginFor(account ? &*account : nullptr, nodeLog);
  std::string why;
  std::unique_ptr<SshLine> line = acceptSshCaller(server, fd, login, why);
  if (!line) {
    nodeLog("ssh: " + boardText(why));
    if (account) account->endedBeforeSession();
    return kNodeNoVisit;
  }
  // In by its password (or on a board without accounts); "new" still registers its handle.
  SharedNodeRecords* records = shares.records;
  if (records != nullptr && !(account && account->registering())) records->authenticate(number, "");
  NodeVisit visit;
  visit.number = number;
  visit.address = address;
  visit.cp437 = chosenCharset(settings.visit.charset,
                              charsetForTerminalType(line->terminalType())) == Charset::Cp437;
  visit.account = account ? &*account : nullptr;
  visit.shares = shares;
  // Downloads go by ZMODEM over the channel, which carries every byte as it is.
  visit.fileSender = [&](LineCaller& caller, const std::string& handle) {
    return zmodemFileSender({caller, handle, nodeLog, shares.counters}, {*line, false});
  };
  int status = runNodeVisit(*line, visit, settings, log);
  line->close();
  return status;
}

}  // namespace quorvex
