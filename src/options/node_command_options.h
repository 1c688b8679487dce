// The sysop's commands to the running board's nodes, as the command line gives them.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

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

}  // namespace quorvex
