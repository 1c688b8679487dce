// A node for a caller over SSH: the child process that serves one SSH connection, from the
// key exchange and the caller's password to the hangup.
#pragma once

#include <optional>
#include <string>

#include "log/call_log.h"
#include "node/node.h"
#include "node/node_settings.h"
#include "ssh/ssh_server.h"

namespace quorvex {

/// Where the listener keeps its host key: keyFile (--ssh-host-key), else beside the account
/// store's file usersFile; nothing when neither names a place.
std::optional<std::string> sshHostKeyPath(const std::optional<std::string>& keyFile,
                                          const std::optional<std::string>& usersFile);

/// Serves the caller from address on socket fd (taken over) as node number; the node's exit
/// status (kNodeNoVisit when the caller never reached the bulletins).
int runSshNode(int fd, int number, const std::string& address, const SshServer& server,
               const NodeSettings& settings, CallLog& log, const NodeShares& shares);

}  // namespace quorvex
