/*
 * Translates process roles to command-line words and back, with nodeRoleOf comparing against
 * nodeRoleWord's results so that each word is spelled in one place.
 */
#include "node/node_handover.h"

namespace quorvex {
namespace {

// A role left out here would still have a word, but nodeRoleOf would never return it.
constexpr NodeRole kRoles[] = {NodeRole::Telnet,  NodeRole::Ssh,     NodeRole::Web,
                               NodeRole::SshBusy, NodeRole::TlsBusy, NodeRole::Starter};

}  // namespace

const char* nodeRoleWord(NodeRole role) {
  switch (role) {
    case NodeRole::Telnet:
      return "telnet";
    case NodeRole::Ssh:
      return "ssh";
    case NodeRole::Web:
      return "web";
    case NodeRole::SshBusy:
      return "ssh-busy";
    case NodeRole::TlsBusy:
      return "tls-busy";
    case NodeRole::Starter:
      break;
  }
  return "starter";
}

std::optional<NodeRole> nodeRoleOf(std::string_view word) {
  for (NodeRole role : kRoles) {
    if (word == nodeRoleWord(role)) return role;
  }
  return std::nullopt;
}

}  // namespace quorvex
