// The sysop's commands to the running board about its nodes: who is on, a hangup, a message.
#include "app/form_options.h"

namespace quorvex {

// Reads a sysop's command to the running board and keeps it as one NodeCommand in the options. The
// command is built in a local and stored only when its node and text have passed, together with
// the request for the node command form. The check afterwards makes sure that a board is named,
// since its control socket is the way to the nodes.
const char kNodeCommandUsage[] =
    "The running board's nodes (with --board DIR, through its control socket):\n"
    "  --who                 one row per node: number, form, handle, address, when\n"
    "                        they connected, how long idle, where they are; in\n"
    "                        columns at a terminal, tab-separated with a header\n"
    "                        otherwise; exit 1 when no board is running there\n"
    "  --hangup NODE         end the call on NODE; the caller reads \"The sysop ended\n"
    "                        your call.\"\n"
    "  --send NODE|all TEXT  show TEXT to the caller on NODE, or to every caller, as\n"
    "                        soon as they wait for a key\n"
    "\n";

namespace {

constexpr const char* kOneNodeCommand = "only one of --who, --hangup and --send at a time";

}  // namespace

OptionRead parseNodeCommandOption(OptionWords& words, NodeCommandOptions& options) {
  const std::string& name = words.name;
  if (name != "--who" && name != "--hangup" && name != "--send") return notThisForm();
  // Refuses a repeat of the same command too: --who --who is an error.
  if (options.nodeCommand) return {true, kOneNodeCommand};
  NodeCommand command;
  if (name == "--who") {
    command.action = NodeCommand::Who;
  } else if (name == "--hangup") {
    command.action = NodeCommand::Hangup;
    // The node range matches the highest --max-nodes, 10000; raise them together.
    if (!words.takeValue() || !parseCount(words.value, 1, 10000, command.node)) {
      return {true, "--hangup needs a node number"};
    }
  } else {
    command.action = NodeCommand::Send;
    std::string node;
    // An option where the text belongs is a text forgotten, never a message to send.
    if (!words.takeTwoWords(node, command.text) || command.text.empty() ||
        command.text.starts_with("--")) {
      return {true, "--send needs a node number or all, and a text"};
    }
    // With all, parseCount is skipped and command.node keeps its initial value. Otherwise "0",
    // "10001" or a word is refused.
    if (node != "all" && !parseCount(node, 1, 10000, command.node)) {
      return {true, "--send: expected a node number or all, got " + node};
    }
    // Looks through the whole text, so a line end in the middle is refused as well as one at the
    // end.
    for (char c : command.text) {
      if (c == '\n' || c == '\r') return {true, "--send: the text is one line"};
    }
  }
  options.nodeCommand = command;
  return asksFor(Form::NodeCommand);
}

UsageError checkNodeCommandOptions(const HostOptions& options) {
  if (!asks(options, Form::NodeCommand)) return std::nullopt;
  // boardDirectory may also be set when other forms run, so it is asked for only after the form is
  // known.
  if (!options.boardDirectory) return "--who, --hangup and --send need --board DIR";
  if (asks(options, Form::Listener) || asks(options, Form::Check) ||
      asks(options, Form::AccountCommand)) {
    return "--who, --hangup and --send run on their own, beside --board DIR only";
  }
  return std::nullopt;
}

}  // namespace quorvex
