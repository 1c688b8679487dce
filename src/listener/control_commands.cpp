// What the control socket answers: one table of commands, each a word and its handler. A
// new command is one more entry (see "Who is on" in doc/architecture.md).
#include <signal.h>

#include <charconv>
#include <ctime>

#include "accounts/handle.h"
#include "listener/listener_state.h"
#include "node/node.h"
#include "node/node_endings.h"

namespace quorvex {
namespace {

/// What a command works on: the node records, the nodes taken and the board's log.
struct Board {
  SharedNodeRecords& records;
  const NodeTable& nodes;
  CallLog& log;
  SharedNodeEndings* endings;  // none: endings not kept
};

/// The refusal of a command for node number, on which nobody is.
std::string noCallerOn(int number) {
  return "no caller is on node " + std::to_string(number);
}

/// The answer to a command done, with its body.
std::string done(const std::string& body) {
  return "ok\n" + body;
}

/// The answer to a command refused, with why.
std::string refused(const std::string& why) {
  return "error " + why + "\n";
}

/// The first word of text, which moves past it and the blank after it.
std::string_view takeWord(std::string_view& text) {
  size_t end = text.find(' ');
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return word;
}

/// A node number from text, or 0.
int nodeNumber(std::string_view text) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number > 0 ? number : 0;
}

/// text as one field of a tab-separated row: no tab or line break inside it.
std::string field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

/// who: a row per node, tab-separated: number, form, handle, address, connected (seconds
/// since the epoch), idle seconds, where.
std::string who(Board& board, std::string_view arguments) {
  if (!arguments.empty()) return refused("who takes no arguments");
  std::string rows;
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const NodeView& node : board.records.readAll()) {
    rows += std::to_string(node.number) + "\t" + nodeFormName(node.form) + "\t" +
            field(node.handle) + "\t" + field(node.address) + "\t" +
            std::to_string(node.connectedAt) + "\t" +
            std::to_string(std::max<int64_t>(now - node.lastInputAt, 0)) + "\t" +
            field(node.place) + "\n";
  }
  return done(rows);
}

/// Node number's place in the log: its number and its caller's address.
CallerPlace placeOf(const Board& board, int number) {
  const Node* node = board.nodes.find(number);
  return {number, node != nullptr ? node->address : ""};
}

/// hangup N: the caller reads that the sysop ended the call, and the node ends.
std::string hangup(Board& board, std::string_view arguments) {
  int number = nodeNumber(arguments);
  if (number == 0) return refused("hangup needs a node number");
  if (!board.records.askHangup(number)) return refused(noCallerOn(number));
  board.log.callerLine(placeOf(board, number), "sysop: hangup");
  // A caller not yet on a line that looks (in the SSH handshake, the telnet negotiation)
  // has nothing to read: the node is ended outright, and logged as a hangup.
  if (!board.records.watching(number)) {
    if (const Node* node = board.nodes.find(number)) {
      if (board.endings != nullptr) board.endings->note(number, kNodeNoVisit);
      kill(node->pid, SIGKILL);
    }
  }
  return done("Node " + std::to_string(number) + " is ending its call.\n");
}

/// send N|all TEXT: shown to the caller (each caller) as soon as they wait for a key.
std::string sendMessage(Board& board, std::string_view arguments) {
  std::string_view target = takeWord(arguments);
  if (target.empty() || arguments.empty())
    return refused("send needs a node number or all, and a text");
  if (arguments.size() > kRecordMessageBytes) {
    return refused("the message is longer than " + std::to_string(kRecordMessageBytes) + " bytes");
  }
  if (target == "all") {
    int sent = 0;
    for (const NodeView& node : board.records.readAll()) {
      if (board.records.post(node.number, arguments)) ++sent;
    }
    board.log.line("sysop: message to every node (" + boardText(sent) + ") " +
                   callerText(arguments));
    return done(sent == 1 ? "Sent to 1 node.\n" : "Sent to " + std::to_string(sent) + " nodes.\n");
  }
  int number = nodeNumber(target);
  if (number == 0) return refused("send needs a node number or all, not " + std::string(target));
  if (!board.records.post(number, arguments)) return refused(noCallerOn(number));
  board.log.callerLine(placeOf(board, number), "sysop: message " + callerText(arguments));
  return done("Sent to node " + std::to_string(number) + ".\n");
}

/// Posted to a caller whose account the sysop removed, before the call ends.
constexpr char kAccountRemoved[] = "Your account on this board has been removed.";

/// sysop TEXT: a sysop's command on the account store, run as a process of its own, logged
/// here so that the board's log has every change the sysop made.
std::string sysopAction(Board& board, std::string_view arguments) {
  if (arguments.empty()) return refused("sysop needs the text of what was done");
  board.log.line("sysop: " + relayedText(arguments));
  return done("");
}

/// removed HANDLE: the store no longer has HANDLE; a caller on as HANDLE is told and their
/// call ends (each, should they be on more than one node).
std::string removedCaller(Board& board, std::string_view handle) {
  if (handle.empty()) return refused("removed needs a handle");
  const std::string folded = foldHandle(handle);
  std::string body;
  for (const NodeView& node : board.records.readAll()) {
    if (!node.authenticated || node.handle.empty() || foldHandle(node.handle) != folded) continue;
    // The text first: the node shows what it was sent before it says the call ends.
    board.records.post(node.number, kAccountRemoved);
    if (!board.records.askHangup(node.number)) continue;
    std::string number = std::to_string(node.number);
    board.log.callerLine({node.number, node.address},
                         "sysop: call of removed user " + callerText(node.handle) + " ended");
    body += node.handle + " was on node " + number + ": told, and the call is ending.\n";
  }
  return done(body);
}

/// One command of the control socket.
struct ControlCommand {
  std::string_view word;
  std::string (*answer)(Board& board, std::string_view arguments);
};

constexpr ControlCommand kControlCommands[] = {
    {"who", who},           {"hangup", hangup},         {"send", sendMessage},
    {"sysop", sysopAction}, {"removed", removedCaller},
};

}  // namespace

std::string Listener::answerControl(std::string_view request) {
  if (records_ == nullptr || !records_->usable()) return refused("the board keeps no node records");
  Board board{*records_, table_, log_, endings_};
  std::string_view arguments = request;
  if (arguments.ends_with('\r')) arguments.remove_suffix(1);  // a line sent with CR LF
  std::string_view word = takeWord(arguments);
  for (const ControlCommand& command : kControlCommands) {
    if (command.word == word) return command.answer(board, arguments);
  }
  return refused("unknown command: " + std::string(word.substr(0, 40)));
}

}  // namespace quorvex
