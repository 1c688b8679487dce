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

// One visit at this terminal: the program's own options, the board, the caller.
extern const char kVisitUsage[];
OptionRead parseProgramOption(OptionWords& words, ProgramOptions& options);
OptionRead parseBoardOption(OptionWords& words, BoardOptions& options);
OptionRead parseLocalOption(OptionWords& words, LocalOptions& options);
/// True when --new-board DIR (or --new-board=DIR) is the whole command line.
bool newBoardStandsAlone(int argc, const char* const* argv);
/// Fills in what --board names and no other option gave; the error of a board that is not
/// there.
UsageError applyBoard(HostOptions& options);
UsageError checkProgramOptions(const ProgramOptions& options);
UsageError checkBoardOptions(const BoardOptions& options);

// Telnet callers, and the limits of every caller on a line.
extern const char kListenerUsage[];
OptionRead parseListenerOption(OptionWords& words, ListenerOptions& options);
/// The options of one caller at this terminal given to a listener.
UsageError checkListenerOptions(const HostOptions& options);

// Behind a balancer, on one of several machines.
extern const char kBalancerUsage[];
OptionRead parseBalancerOption(OptionWords& words, BalancerOptions& options);
/// Balancer options given to a program that takes no network callers.
UsageError checkBalancerNeedsListener(const HostOptions& options);
UsageError checkBalancerOptions(const BalancerOptions& options);

// Callers in a web browser.
extern const char kWebUsage[];
OptionRead parseWebOption(OptionWords& words, WebOptions& options);
UsageError checkWebOptions(const WebOptions& options);

// Callers over SSH.
extern const char kSshUsage[];
OptionRead parseSshOption(OptionWords& words, SshOptions& options);
UsageError checkSshOptions(const SshOptions& options);

// Callers' accounts.
extern const char kAccountUsage[];
OptionRead parseAccountOption(OptionWords& words, AccountOptions& options);
UsageError checkAccountOptions(const HostOptions& options);

// A door of another board.
extern const char kDoorUsage[];
OptionRead parseDoorOption(OptionWords& words, DoorOptions& options);
UsageError checkDoorOptions(const HostOptions& options);

}  // namespace quorvex
