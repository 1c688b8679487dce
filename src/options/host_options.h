// What the sysop asked of the host on its command line, for every form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace quorvex {

/// A sysop's command on the account store, run instead of a visit.
struct AccountCommand {
  enum Action { ListUsers, AddUser, RemoveUser, ResetPassword, Unlock, SetCharset };
  Action action = ListUsers;
  std::string handle;   // none for ListUsers
  std::string charset;  // SetCharset: auto, cp437 or utf8
};
/// Where a door finds its caller: as the drop file says, or as the board's command line says.
enum class DoorLine { FromDropFile, Stdio, StdioTelnet, Connect };

struct HostOptions {
  std::optional<std::string> boardDirectory;  // --board DIR: profile, display files, accounts
  std::optional<std::string> newBoard;        // --new-board DIR: write a board and stop
  std::string displayDirectory = "./";
  bool displayDirectoryGiven = false;
  UserRecord user{0, 0, 0, 0, 0, kColourTerminal};  // never called before, colour terminal
  int32_t speed = 0;
  bool speedGiven = false;
  std::optional<std::string> modulePath;
  std::optional<std::string> inputFile;
  std::optional<std::string> downloadDirectory;
  std::optional<std::string> traceFile;
  bool cp437 = false;         // --cp437 or --charset cp437
  bool charsetGiven = false;  // --charset utf8|cp437 decides instead of the terminal type
  bool monoGiven = false;     // --mono: no colour question on a network line
  bool ansiGiven = false;     // --ansi: a colour caller without asking
  // The network form.
  std::optional<std::string> listenAddress;  // --listen [ADDR:]PORT
  int maxNodes = 32;
  int maxPerAddress = 4;
  int idleSeconds = 300;
  int transferIdleSeconds = 60;  // --transfer-idle: a download with nothing moving ends
  std::optional<std::string> logFile;
  // Behind a balancer, on one of several machines.
  bool proxyProtocol = false;                 // every connection starts with a PROXY header
  std::vector<std::string> proxyFrom;         // balancers allowed to send one; empty: loopback
  std::optional<std::string> healthAddress;   // --health [ADDR:]PORT, HAProxy's agent-check
  std::optional<std::string> metricsAddress;  // --metrics [ADDR:]PORT
  std::optional<std::string> machine;         // --machine NAME (default: the host name)
  // The door form.
  std::optional<std::string> dropFile;  // --door DROPFILE (a file or a directory)
  std::optional<int> node;              // --node N
  DoorLine doorLine = DoorLine::FromDropFile;
  std::string connectHost;  // --connect HOST:PORT
  int connectPort = 0;
  std::string boardName = "Quorvex";  // --board-name: the door's board, the web page's name
  // Callers in a web browser.
  std::optional<std::string> webListenAddress;  // --listen-web [ADDR:]PORT
  std::string webOrigin;                        // --web-origin: one more origin allowed to call
  std::vector<std::string> trustedProxies;      // --trusted-proxy: X-Forwarded-For from these
  std::optional<std::string> tlsCertificate;    // --tls-cert FILE: the web port speaks TLS
  std::optional<std::string> tlsKey;            // --tls-key FILE: the certificate's key
  // Callers over SSH.
  std::optional<std::string> sshListenAddress;  // --listen-ssh [ADDR:]PORT
  std::optional<std::string> sshHostKey;        // --ssh-host-key FILE
  bool help = false;
  bool version = false;
  bool check = false;          // check the profile and display directory instead of running
  bool quiet = false;          // the check prints only problems
  bool lastCallGiven = false;  // --last-call was given
  std::optional<std::string> usersFile;          // --users: the account store (file or URI)
  std::optional<std::string> spoolFile;          // --spool: visits kept while the database is down
  std::optional<AccountCommand> accountCommand;  // --list-users, --add-user, ...
  bool noNewUsers = false;                       // unknown handles cannot register
  bool login = false;                            // the terminal's caller logs in too
  std::vector<std::string> moduleArguments;      // everything after the first --
};

/// True when options serve network callers (--listen, --listen-web or --listen-ssh).
inline bool servesNetworkCallers(const HostOptions& options) {
  return options.listenAddress || options.webListenAddress || options.sshListenAddress;
}

}  // namespace quorvex
