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
    account.emplace(AccountSession::sshCaller(nodeAccountSettings(options), address, nodeLog,
                                              counters, Clock::now() + SshLogin{}.setupTime));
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
  SharedNodeRecords* records = sharedNodeRecords();
  if (records != nullptr && !(account && account->registering())) records->authenticate(number, "");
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
