// Each form's piece of the command line: the options it reads, their usage text, and what of
// them does not go with the rest. parseHostOptions asks each piece in turn.
#pragma once

#include <optional>
#include <string>

#include "app/option_words.h"
#include "options/host_options.h"

namespace quorvex {

/// A usage error, or none.
using UsageError = std::optional<std::string>;

/// Reads the option at words by the piece of the form it belongs to, noting the form it asks
/// for in options.formsAsked.
OptionRead parseFormOption(OptionWords& words, HostOptions& options);
/// Asks each form's piece in turn to read the option at words.
OptionRead parseFormPiece(OptionWords& words, HostOptions& options);
/// True when an option read so far asked for form.
bool asks(const ProgramOptions& options, Form form);

// One visit at this terminal: the program's own options, the board, the caller. The first
// part of --help describes them together.
extern const char kVisitUsage[];
/// Reads --help, --version, --check, --quiet and --new-board.
OptionRead parseProgramOption(OptionWords& words, ProgramOptions& options);
/// Reads the board's and the caller's options: --board, --display-dir, --mono, --charset...
OptionRead parseBoardOption(OptionWords& words, BoardOptions& options);
/// Reads --input and --download-dir.
OptionRead parseLocalOption(OptionWords& words, LocalOptions& options);
/// True when --new-board DIR (or --new-board=DIR) is the whole command line.
bool newBoardStandsAlone(int argc, const char* const* argv);
/// Fills in what --board names and no other option gave; the error of a board not there.
UsageError applyBoard(HostOptions& options);
/// --quiet without --check.
UsageError checkProgramOptions(const ProgramOptions& options);
/// --mono with --ansi.
UsageError checkBoardOptions(const BoardOptions& options);

// Telnet callers, and the limits of every caller on a line.
extern const char kListenerUsage[];
/// Reads --listen, --max-nodes, --max-per-address, --max-unauthenticated, --idle,
/// --transfer-idle and --log.
OptionRead parseListenerOption(OptionWords& words, ListenerOptions& options);
/// A network form given the options of one caller at this terminal.
UsageError checkListenerOptions(const HostOptions& options);

// Behind a balancer, on one of several machines.
extern const char kBalancerUsage[];
/// Reads --proxy-protocol, --proxy-from, --health, --metrics and --machine.
OptionRead parseBalancerOption(OptionWords& words, BalancerOptions& options);
/// Balancer options given to a program that takes no network callers.
UsageError checkBalancerNeedsListener(const HostOptions& options);
/// --proxy-from without --proxy-protocol.
UsageError checkBalancerOptions(const BalancerOptions& options);

// Callers in a web browser.
extern const char kWebUsage[];
/// Reads --listen-web, --web-origin, --trusted-proxy, --tls-cert and --tls-key.
OptionRead parseWebOption(OptionWords& words, WebOptions& options);
/// TLS or origin options without their partner or without --listen-web.
UsageError checkWebOptions(const WebOptions& options);

// Callers over SSH.
extern const char kSshUsage[];
/// Reads --listen-ssh and --ssh-host-key.
OptionRead parseSshOption(OptionWords& words, SshOptions& options);
/// --ssh-host-key without --listen-ssh.
UsageError checkSshOptions(const SshOptions& options);

// Callers' accounts.
extern const char kAccountUsage[];
/// Reads --users, --spool, --login, --no-new-users and the sysop's account commands.
OptionRead parseAccountOption(OptionWords& words, AccountOptions& options);
/// Account options without a store, a store without its spool, a command beside a visit.
UsageError checkAccountOptions(const HostOptions& options);

// The running board's nodes.
extern const char kNodeCommandUsage[];
/// Reads --who, --hangup and --send.
OptionRead parseNodeCommandOption(OptionWords& words, NodeCommandOptions& options);
/// A node command without --board, or beside another form.
UsageError checkNodeCommandOptions(const HostOptions& options);

// A door of another board.
extern const char kDoorUsage[];
/// Reads --door, --node, --stdio, --stdio-telnet and --connect.
OptionRead parseDoorOption(OptionWords& words, DoorOptions& options);
/// Door options without --door, or --door with options of another form.
UsageError checkDoorOptions(const HostOptions& options);

}  // namespace quorvex
