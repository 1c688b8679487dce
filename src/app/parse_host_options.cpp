#include "app/parse_host_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "accounts/account_store.h"

namespace quorvex {

const char kHostUsage[] =
    "usage: quorvex [HOST OPTIONS] [-- MODULE ARGUMENTS]\n"
    "\n"
    "Runs the Quorvex bulletin viewer for one caller, the way the board host would.\n"
    "Everything after the first -- goes to the module (-F PATH, -M, -N).\n"
    "\n"
    "  --new-board DIR       write a working board into DIR (a new or empty folder):\n"
    "                        profile, menu screen, a welcome bulletin and a README\n"
    "  --board DIR           the board in DIR: the profile DIR/QUORVEX.INI, display\n"
    "                        files in DIR/display and, for --listen, --listen-web,\n"
    "                        --door, --login and the account commands, the accounts\n"
    "                        in DIR/users.db; --module, --display-dir and --users\n"
    "                        override their part\n"
    "  --display-dir DIR     the display directory (default: the current directory)\n"
    "  --last-call \"YYYY-MM-DD HH:MM\"\n"
    "                        the caller's previous call, local time (default: never)\n"
    "  --mono                the caller's terminal shows no colour\n"
    "  --speed BPS           the connection speed the module sees (default 0: fast)\n"
    "  --module PATH         the module's own path, argv[0]; the default profile is PATH\n"
    "                        with .INI for its extension (default: this executable)\n"
    "  --input FILE          read the caller's keys from FILE, one line per read\n"
    "  --download-dir DIR    deliver sent files here (default: downloads are off)\n"
    "  --trace FILE          write one line per host service call to FILE\n"
    "  --cp437               send code page 437 bytes unchanged (--charset cp437)\n"
    "  --charset auto|cp437|utf8\n"
    "                        what the caller's terminal reads; auto: UTF-8 at this\n"
    "                        terminal, and over telnet UTF-8 for Unix terminal types,\n"
    "                        code page 437 for everything else (default auto)\n"
    "  --ansi                a colour caller, without asking the terminal\n"
    "  --check               check the profile and display directory a run would read,\n"
    "                        instead of running: every problem a caller would meet, then\n"
    "                        notes; exit status 0 when there is no problem, 1 when there is\n"
    "  --quiet               with --check, print only the problems\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Serving callers over telnet:\n"
    "  --listen [ADDR:]PORT  listen for telnet callers, one node process each (ADDR\n"
    "                        defaults to 127.0.0.1; write [::]:PORT or 0.0.0.0:PORT\n"
    "                        to take calls from other machines)\n"
    "  --max-nodes N         callers at once (default 32)\n"
    "  --max-per-address N   callers at once from one address (default 4)\n"
    "  --idle SECONDS        warn a caller after this long without a key, disconnect\n"
    "                        after as long again (default 300; 0: never)\n"
    "  --transfer-idle SECONDS\n"
    "                        give up a download after this long without a byte either\n"
    "                        way, telling the caller (default 60)\n"
    "  --log FILE            append the connect and disconnect log to FILE (default:\n"
    "                        standard error)\n"
    "  With --listen, --trace FILE writes FILE.N for node N (FILE.MACHINE.N with\n"
    "  --machine).\n"
    "  --proxy-protocol      every connection begins with a PROXY header (v1 or v2)\n"
    "  --proxy-from ADDR[,ADDR...]\n"
    "                        the balancers allowed to send one (default: loopback)\n"
    "  --health [ADDR:]PORT  answer HAProxy's agent-check: up, down (full) or drain\n"
    "  --metrics [ADDR:]PORT serve Prometheus metrics at /metrics\n"
    "  --machine NAME        this machine's name in every log line (default: the host\n"
    "                        name)\n"
    "\n"
    "Serving callers in a web browser (alone or beside --listen, sharing its nodes):\n"
    "  --listen-web [ADDR:]PORT\n"
    "                        serve the board's page with a terminal in it, one node\n"
    "                        process per WebSocket caller (ADDR as for --listen)\n"
    "  --web-origin ORIGIN   one more origin whose pages may call, e.g.\n"
    "                        https://bbs.example.org (default: the page's own host)\n"
    "  --trusted-proxy ADDR[,ADDR...]\n"
    "                        reverse proxies whose X-Forwarded-For names the caller\n"
    "  --board-name NAME     the board's name on the page and before the login\n"
    "                        (default Quorvex)\n"
    "  --tls-cert FILE       the web port speaks HTTPS and WSS with this certificate\n"
    "                        (PEM, the chain after it); SIGHUP reads it again\n"
    "  --tls-key FILE        the certificate's private key (PEM, readable by no one\n"
    "                        but the board's user)\n"
    "\n"
    "Serving callers over SSH (alone or beside --listen and --listen-web):\n"
    "  --listen-ssh [ADDR:]PORT\n"
    "                        take SSH callers, one node process each (ADDR as for\n"
    "                        --listen); the SSH user name is the handle, with --users\n"
    "                        checked by its password; the user new registers\n"
    "  --ssh-host-key FILE   the board's host key, an Ed25519 key made when missing\n"
    "                        (mode 0600; default: ssh_host_ed25519_key beside the\n"
    "                        --users file)\n"
    "\n"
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
    "  --remove-user HANDLE  remove a caller\n"
    "  --reset-password HANDLE\n"
    "                        set a caller's new password, read as for --add-user, and\n"
    "                        lift the handle's lock-out\n"
    "  --unlock HANDLE       forget the wrong passwords tried for a caller, lifting\n"
    "                        the handle's lock-out\n"
    "  --set-charset HANDLE auto|cp437|utf8\n"
    "                        what the caller's terminal reads from now on (auto: ask\n"
    "                        the terminal at each call)\n"
    "  These go with --users (or --board) and run instead of a visit.\n"
    "  With --users, network callers log in (a handle and its password, or a new\n"
    "  handle registered on the spot) and the board remembers their previous call.\n"
    "  --no-new-users        unknown handles cannot register\n"
    "  --login               at this terminal, log in as network callers do\n"
    "\n"
    "Running as a door of another board (--display-dir is required):\n"
    "  --door DROPFILE       the board's DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, or its\n"
    "                        directory: the caller's line, colour, speed, time left\n"
    "  --node N              the node (not the drop file's); picks DORINFO<N>.DEF\n"
    "  --stdio               the caller is on standard input and output, raw bytes\n"
    "  --stdio-telnet        the same, but the board passes the telnet stream on\n"
    "  --connect HOST:PORT   dial back to the board's door port, raw bytes\n"
    "  --board-name NAME     the board callers are remembered under (default Quorvex)\n"
    "  A door sends code page 437 (UTF-8 to its local caller at this terminal) unless\n"
    "  --charset utf8 is given.\n"
    "\n"
    "With --input, or when standard input is no terminal, the caller's keys come from\n"
    "that file one line per read, and end of input is a hangup.\n";

namespace {

constexpr const char* kOneAccountCommand =
    "only one of --list-users, --add-user, --remove-user, --reset-password, --unlock and "
    "--set-charset at a time";
constexpr const char* kAccountCommands =
    "--list-users, --add-user, --remove-user, --reset-password, --unlock and --set-charset";

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Fills in what --board names and no other option gave: the profile beside the module path,
/// the display folder and, for the forms that remember callers, the account store.
std::optional<std::string> applyBoard(HostOptions& options) {
  if (!options.boardDirectory) return std::nullopt;
  std::string root = *options.boardDirectory;
  if (!isDirectory(root)) return "--board: no such folder: " + root;
  if (root.back() != '/') root += '/';
  if (!options.modulePath) options.modulePath = root + "QUORVEX.EXE";
  if (!options.displayDirectoryGiven) options.displayDirectory = root + "display/";
  // A board that forgot its callers would show every bulletin as new on every call.
  bool remembers =
      servesNetworkCallers(options) || options.dropFile || options.login || options.accountCommand;
  if (remembers && !options.usersFile) options.usersFile = root + "users.db";
  return std::nullopt;
}

/// A whole number from low to high.
bool parseCount(const std::string& text, int low, int high, int& count) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return false;
  count = static_cast<int>(value);
  return true;
}

bool parseSpeed(const std::string& text, int32_t& speed) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  speed = static_cast<int32_t>(value);
  return true;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

/// The usage error of door options given without --door, or of others given with it.
std::optional<std::string> checkDoorOptions(const HostOptions& options) {
  bool doorOnly = options.node || options.doorLine != DoorLine::FromDropFile;
  if (!options.dropFile) {
    if (doorOnly)
      return std::string("--node, --stdio, --stdio-telnet and --connect go with --door");
    return std::nullopt;
  }
  if (servesNetworkCallers(options) || options.inputFile || options.check || options.login ||
      options.accountCommand) {
    return std::string(
        "--door serves the board's caller: it does not go with --listen, --listen-web, "
        "--listen-ssh, --input, --check, --login or an account command");
  }
  if (options.downloadDirectory) {
    return std::string("--download-dir does not go with --door: a door sends files by ZMODEM");
  }
  if (options.lastCallGiven || options.speedGiven) {
    return std::string("--last-call and --speed do not go with --door: the drop file tells");
  }
  if (!options.displayDirectoryGiven && !options.boardDirectory) {
    return std::string("--door needs --display-dir or --board: a drop file does not name it");
  }
  return std::nullopt;
}

/// Notes which line a door uses; a second choice is an error.
std::optional<std::string> chooseDoorLine(HostOptions& options, DoorLine line) {
  if (options.doorLine != DoorLine::FromDropFile && options.doorLine != line) {
    return std::string("--stdio, --stdio-telnet and --connect: give one of them");
  }
  options.doorLine = line;
  return std::nullopt;
}

}  // namespace

bool parseHostPort(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  return parseCount(text.substr(colon + 1), 1, 65535, port);
}

bool parseLastCall(const std::string& text, UserRecord& user) {
  // Exactly the written form: sscanf alone would take blanks, signs and single digits.
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  int year, month, day, hour, minute;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d", &year, &month, &day, &hour, &minute) != 5) {
    return false;
  }
  if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return false;
  }
  user.lastCallYear = static_cast<uint8_t>(year - 1900);
  user.lastCallMonth = static_cast<uint8_t>(month);
  user.lastCallDay = static_cast<uint8_t>(day);
  user.lastCallHour = static_cast<uint8_t>(hour);
  user.lastCallMinute = static_cast<uint8_t>(minute);
  return true;
}

std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options) {
  int newBoardWords = 0;  // the words of --new-board DIR, which must be the whole line
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--") {
      options.moduleArguments.assign(argv + i + 1, argv + argc);
      break;
    }
    std::string name = argument, value;
    bool attached = false;
    if (size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      attached = true;
    }
    auto takeValue = [&]() -> bool {
      if (attached) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--check") {
      options.check = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--mono") {
      options.user.userFlags &= ~kColourTerminal;
      options.monoGiven = true;
    } else if (name == "--ansi") {
      options.user.userFlags |= kColourTerminal;
      options.ansiGiven = true;
    } else if (name == "--stdio" || name == "--stdio-telnet") {
      DoorLine line = name == "--stdio" ? DoorLine::Stdio : DoorLine::StdioTelnet;
      if (std::optional<std::string> error = chooseDoorLine(options, line)) return error;
    } else if (name == "--door" || name == "--node" || name == "--connect" ||
               name == "--board-name") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--door") {
        if (value.empty()) return std::string("--door needs a drop file or its directory");
        options.dropFile = value;
      } else if (name == "--node") {
        int node = 0;
        if (!parseCount(value, 1, 65535, node)) return "--node: expected 1-65535";
        options.node = node;
      } else if (name == "--connect") {
        if (!parseHostPort(value, options.connectHost, options.connectPort)) {
          return "--connect: expected HOST:PORT or [IPV6]:PORT, got " + value;
        }
        if (std::optional<std::string> error = chooseDoorLine(options, DoorLine::Connect)) {
          return error;
        }
      } else {
        if (value.empty()) return std::string("--board-name needs a name");
        options.boardName = value;
      }
    } else if (name == "--cp437") {
      options.charset = Charset::Cp437;
    } else if (name == "--proxy-protocol") {
      options.proxyProtocol = true;
    } else if (name == "--proxy-from" || name == "--health" || name == "--metrics" ||
               name == "--machine") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--proxy-from") {
        for (size_t start = 0; start <= value.size();) {
          size_t comma = std::min(value.find(',', start), value.size());
          if (comma > start) options.proxyFrom.push_back(value.substr(start, comma - start));
          start = comma + 1;
        }
        if (options.proxyFrom.empty()) return "--proxy-from needs at least one address";
      } else if (name == "--health") {
        options.healthAddress = value;
      } else if (name == "--metrics") {
        options.metricsAddress = value;
      } else {
        if (value.empty() || value.find_first_of(" \t\r\n/") != std::string::npos) {
          return "--machine: a name without blanks or slashes";
        }
        options.machine = value;
      }
    } else if (name == "--listen-ssh" || name == "--ssh-host-key" || name == "--tls-cert" ||
               name == "--tls-key") {
      if (!takeValue()) return name + " needs a value";
      if (value.empty()) return name + " needs a value";
      if (name == "--listen-ssh") {
        options.sshListenAddress = value;
      } else if (name == "--ssh-host-key") {
        options.sshHostKey = value;
      } else if (name == "--tls-cert") {
        options.tlsCertificate = value;
      } else {
        options.tlsKey = value;
      }
    } else if (name == "--listen-web" || name == "--web-origin" || name == "--trusted-proxy") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--listen-web") {
        options.webListenAddress = value;
      } else if (name == "--web-origin") {
        if (value.empty()) return "--web-origin needs an origin, e.g. https://bbs.example.org";
        options.webOrigin = value;
      } else if (name == "--trusted-proxy") {
        for (size_t start = 0; start <= value.size();) {
          size_t comma = std::min(value.find(',', start), value.size());
          if (comma > start) options.trustedProxies.push_back(value.substr(start, comma - start));
          start = comma + 1;
        }
        if (options.trustedProxies.empty()) return "--trusted-proxy needs at least one address";
      }
    } else if (name == "--charset" || name == "--listen" || name == "--max-nodes" ||
               name == "--max-per-address" || name == "--idle" || name == "--log" ||
               name == "--transfer-idle") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--charset") {
        if (value != "auto" && value != "cp437" && value != "utf8") {
          return "--charset: expected auto, cp437 or utf8, got " + value;
        }
        options.charset = value == "auto"    ? Charset::Auto
                          : value == "cp437" ? Charset::Cp437
                                             : Charset::Utf8;
      } else if (name == "--listen") {
        options.listenAddress = value;
      } else if (name == "--max-nodes") {
        if (!parseCount(value, 1, 10000, options.maxNodes)) return "--max-nodes: expected 1-10000";
      } else if (name == "--max-per-address") {
        if (!parseCount(value, 1, 10000, options.maxPerAddress)) {
          return "--max-per-address: expected 1-10000";
        }
      } else if (name == "--idle") {
        if (!parseCount(value, 0, 86400, options.idleSeconds)) return "--idle: expected 0-86400";
      } else if (name == "--transfer-idle") {
        if (!parseCount(value, 1, 3600, options.transferIdleSeconds)) {
          return "--transfer-idle: expected 1-3600";
        }
      } else {
        options.logFile = value;
      }
    } else if (name == "--board" || name == "--new-board") {
      if (name == "--new-board") newBoardWords = attached ? 1 : 2;
      if (!takeValue()) return name + " needs a value";
      if (value.empty()) return name + " needs a folder";
      (name == "--board" ? options.boardDirectory : options.newBoard) = value;
    } else if (name == "--set-charset") {
      if (options.accountCommand) return std::string(kOneAccountCommand);
      if (i + 2 >= argc) return std::string("--set-charset needs a handle and auto, cp437 or utf8");
      AccountCommand command{AccountCommand::SetCharset, argv[i + 1], argv[i + 2]};
      i += 2;
      if (command.charset != "auto" && command.charset != "cp437" && command.charset != "utf8") {
        return "--set-charset: expected auto, cp437 or utf8, got " + command.charset;
      }
      options.accountCommand = command;
    } else if (name == "--no-new-users") {
      options.noNewUsers = true;
    } else if (name == "--login") {
      options.login = true;
    } else if (name == "--list-users") {
      if (options.accountCommand) return std::string(kOneAccountCommand);
      options.accountCommand = AccountCommand{AccountCommand::ListUsers, "", ""};
    } else if (name == "--users" || name == "--spool" || name == "--add-user" ||
               name == "--remove-user" || name == "--reset-password" || name == "--unlock") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--users") {
        if (value.empty()) return "--users needs a file name or a postgresql:// URI";
        options.usersFile = value;
      } else if (name == "--spool") {
        if (value.empty()) return "--spool needs a file name";
        options.spoolFile = value;
      } else {
        if (options.accountCommand) return std::string(kOneAccountCommand);
        AccountCommand::Action action = name == "--add-user"      ? AccountCommand::AddUser
                                        : name == "--remove-user" ? AccountCommand::RemoveUser
                                        : name == "--unlock"      ? AccountCommand::Unlock
                                                                  : AccountCommand::ResetPassword;
        options.accountCommand = AccountCommand{action, value, ""};
      }
    } else if (name == "--display-dir" || name == "--last-call" || name == "--speed" ||
               name == "--module" || name == "--input" || name == "--download-dir" ||
               name == "--trace") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--display-dir") {
        if (!isDirectory(value)) return "--display-dir: no such directory: " + value;
        if (value.back() != '/') value += '/';
        options.displayDirectory = value;
        options.displayDirectoryGiven = true;
      } else if (name == "--last-call") {
        if (!parseLastCall(value, options.user)) {
          return "--last-call: expected \"YYYY-MM-DD HH:MM\" (years 1900-2155), got \"" + value +
                 "\"";
        }
        options.lastCallGiven = true;
      } else if (name == "--speed") {
        if (!parseSpeed(value, options.speed)) return "--speed: not a whole number: " + value;
        options.speedGiven = true;
      } else if (name == "--module") {
        options.modulePath = value;
      } else if (name == "--input") {
        if (isDirectory(value)) return "--input: is a directory: " + value;
        options.inputFile = value;
      } else if (name == "--download-dir") {
        if (!isDirectory(value)) return "--download-dir: no such directory: " + value;
        options.downloadDirectory = value;
      } else {
        options.traceFile = value;
      }
    } else {
      return "unknown option: " + argument + " (module options go after --)";
    }
  }
  if (options.newBoard && argc - 1 != newBoardWords) {
    return std::string("--new-board DIR runs on its own");
  }
  if (std::optional<std::string> error = applyBoard(options)) return error;
  if (options.quiet && !options.check) return "--quiet goes with --check";
  if (options.monoGiven && options.ansiGiven) return "--mono and --ansi contradict each other";
  const bool listening = servesNetworkCallers(options);
  if ((options.proxyProtocol || !options.proxyFrom.empty() || options.healthAddress ||
       options.metricsAddress) &&
      !listening) {
    return "--proxy-protocol, --proxy-from, --health and --metrics go with --listen, "
           "--listen-web or --listen-ssh";
  }
  if (options.sshHostKey && !options.sshListenAddress) {
    return "--ssh-host-key goes with --listen-ssh";
  }
  if (options.tlsCertificate.has_value() != options.tlsKey.has_value()) {
    return "--tls-cert and --tls-key go together";
  }
  if (options.tlsCertificate && !options.webListenAddress) {
    return "--tls-cert and --tls-key go with --listen-web";
  }
  if ((!options.webOrigin.empty() || !options.trustedProxies.empty()) &&
      !options.webListenAddress) {
    return "--web-origin and --trusted-proxy go with --listen-web";
  }
  if (!options.proxyFrom.empty() && !options.proxyProtocol) {
    return "--proxy-from goes with --proxy-protocol";
  }
  if (listening && (options.inputFile || options.check)) {
    return std::string(options.listenAddress      ? "--listen"
                       : options.webListenAddress ? "--listen-web"
                                                  : "--listen-ssh") +
           " serves network callers: it does not go with --input or --check";
  }
  if ((options.login || options.noNewUsers) && !options.usersFile) {
    return "--login and --no-new-users need --users FILE";
  }
  if (options.login && (options.inputFile || listening)) {
    return "--login is for a caller at this terminal: not with --input or --listen";
  }
  if (options.accountCommand && !options.usersFile) {
    return std::string(kAccountCommands) + " need --users FILE or --board DIR";
  }
  bool database = options.usersFile && isPostgresUri(*options.usersFile);
  // A listing only reads: it needs no place for visits to wait.
  bool onlyReads =
      options.accountCommand && options.accountCommand->action == AccountCommand::ListUsers;
  if (database && !options.spoolFile && !onlyReads) {
    return "--users postgresql://... needs --spool FILE, where visits wait while the database "
           "is down";
  }
  if (options.spoolFile && !database) {
    return "--spool goes with a PostgreSQL store (--users postgresql://...)";
  }
  if (options.accountCommand && (listening || options.check)) {
    return std::string(kAccountCommands) + " run on their own, without --listen or --check";
  }
  return checkDoorOptions(options);
}

}  // namespace quorvex
