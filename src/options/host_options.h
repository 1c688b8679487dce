// What the sysop asked of the host on its command line: one plain struct per form, and
// HostOptions holding them all, so a form reads options.x whichever struct x is in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/finding.h"
#include "host/host_services.h"
#include "line/charset.h"

namespace quorvex {

/// What the program does instead of a visit: its help, its version, a check, a new board.
struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool check = false;  // check the profile and display directory instead of running
  bool quiet = false;  // the check prints only problems
  std::optional<std::string> newBoard;    // --new-board DIR: write a board and stop
  std::vector<Finding> settingsProblems;  // of DIR/board.conf: --check lists them, else refused
};

/// The board and the caller as the module sees them: what every form's visit reads.
struct BoardOptions {
  std::optional<std::string> boardDirectory;  // --board DIR: profile, display files, accounts
  std::string displayDirectory = "./";
  bool displayDirectoryGiven = false;
  std::optional<std::string> modulePath;
  UserRecord user{0, 0, 0, 0, 0, kColourTerminal};  // never called before, colour terminal
  bool lastCallGiven = false;                       // --last-call was given
  int32_t speed = 0;
  bool speedGiven = false;
  std::optional<std::string> traceFile;
  Charset charset = Charset::Auto;    // --charset, --cp437; Auto: as the terminal's type says
  bool monoGiven = false;             // --mono: no colour question on a network line
  bool ansiGiven = false;             // --ansi: a colour caller without asking
  std::string boardName = "Quorvex";  // --board-name: the door's board, the web page's name
  std::vector<std::string> moduleArguments;  // everything after the first --
};

/// The caller at this terminal, or a script of keys.
struct LocalOptions {
  std::optional<std::string> inputFile;
  std::optional<std::string> downloadDirectory;
};

/// Telnet callers, and the limits every caller on a line (a node's or a door's) keeps to.
struct ListenerOptions {
  std::optional<std::string> listenAddress;  // --listen [ADDR:]PORT
  int maxNodes = 32;
  int maxPerAddress = 4;
  std::optional<int> maxUnauthenticated;  // --max-unauthenticated; none: half of maxNodes
  int idleSeconds = 300;
  int transferIdleSeconds = 60;  // --transfer-idle: a download with nothing moving ends
  std::optional<std::string> logFile;
  std::optional<std::string> serveAsUser;  // --user NAME: started as root, callers served as NAME
};

/// Behind a balancer, on one of several machines.
struct BalancerOptions {
  bool proxyProtocol = false;                 // every connection starts with a PROXY header
  std::vector<std::string> proxyFrom;         // balancers allowed to send one; empty: loopback
  std::optional<std::string> healthAddress;   // --health [ADDR:]PORT, HAProxy's agent-check
  std::optional<std::string> metricsAddress;  // --metrics [ADDR:]PORT
  std::optional<std::string> machine;         // --machine NAME (default: the host name)
};

/// Callers in a web browser.
struct WebOptions {
  std::optional<std::string> webListenAddress;  // --listen-web [ADDR:]PORT
  std::string webOrigin;                        // --web-origin: one more origin allowed to call
  std::vector<std::string> trustedProxies;      // --trusted-proxy: X-Forwarded-For from these
  std::optional<std::string> tlsCertificate;    // --tls-cert FILE: the web port speaks TLS
  std::optional<std::string> tlsKey;            // --tls-key FILE: the certificate's key
};

/// Callers over SSH.
struct SshOptions {
  std::optional<std::string> sshListenAddress;  // --listen-ssh [ADDR:]PORT
  std::optional<std::string> sshHostKey;        // --ssh-host-key FILE
};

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

/// A sysop's command to the running board about its nodes, run instead of a visit.
struct NodeCommand {
  enum Action { Who, Hangup, Send };
  Action action = Who;
  int node = 0;      // Hangup, Send: the node; 0 for Send to all
  std::string text;  // Send: the message
};

/// The sysop's hand on the running board's nodes, through its control socket.
struct NodeCommandOptions {
  std::optional<NodeCommand> nodeCommand;  // --who, --hangup, --send
};

/// Where a door finds its caller: as the drop file says, or as the board's command line says.
enum class DoorLine { FromDropFile, Stdio, StdioTelnet, Connect };

/// Running as a door of another board.
struct DoorOptions {
  std::optional<std::string> dropFile;  // --door DROPFILE (a file or a directory)
  std::optional<int> node;              // --node N
  DoorLine doorLine = DoorLine::FromDropFile;
  std::string connectHost;  // --connect HOST:PORT
  int connectPort = 0;
};

/// Every form's options at once, as the command line gave them.
struct HostOptions : ProgramOptions,
                     BoardOptions,
                     LocalOptions,
                     ListenerOptions,
                     BalancerOptions,
                     WebOptions,
                     SshOptions,
                     AccountOptions,
                     NodeCommandOptions,
                     DoorOptions {};

/// Nodes that callers not yet logged in may hold at once: --max-unauthenticated, or half
/// of --max-nodes (rounded up).
inline int unauthenticatedShare(const ListenerOptions& options) {
  return options.maxUnauthenticated.value_or((options.maxNodes + 1) / 2);
}

/// True when options serve network callers (--listen, --listen-web or --listen-ssh).
inline bool servesNetworkCallers(const HostOptions& options) {
  return options.listenAddress || options.webListenAddress || options.sshListenAddress;
}

}  // namespace quorvex
