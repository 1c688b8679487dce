// The options of a door of another board.
#include "app/form_options.h"
#include "line/host_port.h"

namespace quorvex {

// Reads the options of a run as another board's door and refuses those that contradict it. Only
// --door asks for the door form; the other options just fill DoorOptions, and checkDoorOptions
// later finds them standing without it. That check runs last in checkTogether, when board.conf and
// the board's folder have already filled in what the command line left out.
const char kDoorUsage[] =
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
    "\n";

namespace {

/// Notes which line a door uses; a second choice is an error.
OptionRead chooseDoorLine(DoorOptions& options, DoorLine line) {
  // FromDropFile doubles as "nothing chosen yet". Giving --stdio twice passes, as the line is the
  // same; --stdio and then --connect fails.
  if (options.doorLine != DoorLine::FromDropFile && options.doorLine != line) {
    return {true, "--stdio, --stdio-telnet and --connect: give one of them"};
  }
  options.doorLine = line;
  return {};
}

}  // namespace

OptionRead parseDoorOption(OptionWords& words, DoorOptions& options) {
  const std::string& name = words.name;
  if (name == "--stdio") return chooseDoorLine(options, DoorLine::Stdio);
  if (name == "--stdio-telnet") return chooseDoorLine(options, DoorLine::StdioTelnet);
  if (name != "--door" && name != "--node" && name != "--connect") return notThisForm();
  if (!words.takeValue()) return {true, name + " needs a value"};
  const std::string& value = words.value;
  if (name == "--door") {
    if (value.empty()) return {true, "--door needs a drop file or its directory"};
    options.dropFile = value;
    return asksFor(Form::Door);
  } else if (name == "--node") {
    // Parsed into a local, so a refused number never reaches options.node, whose being set is what
    // checkDoorOptions looks at.
    int node = 0;
    if (!parseCount(value, 1, 65535, node)) return {true, "--node: expected 1-65535"};
    options.node = node;
  } else {
    // The host and port are stored before the line is chosen; if chooseDoorLine then refuses, the
    // error ends the parsing, so they are not used.
    if (!parseHostPort(value, options.connectHost, options.connectPort)) {
      return {true, "--connect: expected HOST:PORT or [IPV6]:PORT, got " + value};
    }
    return chooseDoorLine(options, DoorLine::Connect);
  }
  return {};
}

UsageError checkDoorOptions(const HostOptions& options) {
  bool doorOnly = options.node || options.doorLine != DoorLine::FromDropFile;
  // Without --door the rules further down do not apply, so this branch always returns.
  if (!asks(options, Form::Door)) {
    if (doorOnly) return "--node, --stdio, --stdio-telnet and --connect go with --door";
    return std::nullopt;
  }
  // Form::Listener stands for the network listeners together, so --listen-ssh is caught here as
  // well as --listen.
  if (asks(options, Form::Listener) || options.inputFile || asks(options, Form::Check) ||
      asks(options, Form::Login) || asks(options, Form::AccountCommand)) {
    return "--door serves the board's caller: it does not go with --listen, --listen-web, "
           "--listen-ssh, --input, --check, --login or an account command";
  }
  if (options.downloadDirectory) {
    return "--download-dir does not go with --door: a door sends files by ZMODEM";
  }
  if (options.lastCallGiven || options.speedGiven) {
    return "--last-call and --speed do not go with --door: the drop file tells";
  }
  // Looks at displayDirectoryGiven because applyBoard fills displayDirectory without setting that
  // flag; a board's folder therefore has to be accepted separately.
  if (!options.displayDirectoryGiven && !options.boardDirectory) {
    return "--door needs --display-dir or --board: a drop file does not name it";
  }
  return std::nullopt;
}

}  // namespace quorvex
