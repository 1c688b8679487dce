/*
 * Turns the command line into HostOptions in three stages: each option is offered to the forms'
 * pieces in turn, --board then fills gaps, and last the finished options are checked against each
 * other. The first error ends the work and is returned as text, leaving the options partly filled.
 */
#include "app/parse_host_options.h"

#include "app/form_options.h"

namespace quorvex {

const std::string kHostUsage =
    std::string(kVisitUsage) + kListenerUsage + kBalancerUsage + kWebUsage + kSshUsage +
    kAccountUsage + kDoorUsage +
    "With --input, or when standard input is no terminal, the caller's keys come from\n"
    "that file one line per read, and end of input is a hangup.\n";

namespace {

/// Reads the option at words by the piece of the form it belongs to.
OptionRead parseFormOption(OptionWords& words, HostOptions& options) {
  // The first piece that knows the option ends the search, even when it returns an error, so a bad
  // value is not offered to the others.
  OptionRead read = parseProgramOption(words, options);
  if (!read.known) read = parseBoardOption(words, options);
  if (!read.known) read = parseLocalOption(words, options);
  if (!read.known) read = parseListenerOption(words, options);
  if (!read.known) read = parseBalancerOption(words, options);
  if (!read.known) read = parseWebOption(words, options);
  if (!read.known) read = parseSshOption(words, options);
  if (!read.known) read = parseAccountOption(words, options);
  if (!read.known) read = parseDoorOption(words, options);
  return read;
}

/// The first of the options that do not go together, in the order they are reported.
UsageError checkTogether(const HostOptions& options) {
  // The list is built first, so every check runs; its order then decides which of several errors
  // the user sees.
  for (UsageError error :
       {checkProgramOptions(options), checkBoardOptions(options),
        checkBalancerNeedsListener(options), checkSshOptions(options), checkWebOptions(options),
        checkBalancerOptions(options), checkListenerOptions(options), checkAccountOptions(options),
        checkDoorOptions(options)}) {
    if (error) return error;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    // Ends the host's options only where an option is expected: in "--users --" the second word is
    // taken as the value. The words after it go to the module unread.
    if (std::string(argv[i]) == "--") {
      options.moduleArguments.assign(argv + i + 1, argv + argc);
      break;
    }
    OptionWords words(argc, argv, i);
    OptionRead read = parseFormOption(words, options);
    if (!read.known) return "unknown option: " + words.argument + " (module options go after --)";
    if (read.error) return read.error;
    // Skips the words the option took: "--node 3" at 1 leaves the index at 2 and the loop goes on
    // at 3, while "--node=3" leaves it at 1.
    i = words.index;
  }
  if (options.newBoard && !newBoardStandsAlone(argc, argv)) {
    return std::string("--new-board DIR runs on its own");
  }
  // Must come before the checks, which would otherwise miss a store that only the board names.
  if (UsageError error = applyBoard(options)) return error;
  return checkTogether(options);
}

}  // namespace quorvex
