// A node for a caller over SSH: the child process that serves one SSH connection, from the
// key exchange and the caller's password to the hangup.
#pragma once

#include <optional>
#include <string>

#include "log/call_log.h"
#include "options/host_options.h"
#include "ssh/ssh_server.h"
#include "visit/board_counters.h"

namespace quorvex {

/// Where the listener keeps its host key: --ssh-host-key, else beside the account store's
/// file; nothing when neither names a place.
std::optional<std::string> sshHostKeyPath(const HostOptions& options);

/// Serves the caller from address on socket fd (taken over) as node number; the node's exit
/// status (kNodeNoVisit when the caller never reached the bulletins). Its logins and
/// downloads are counted in counters (none: not counted).
int runSshNode(int fd, int number, const std::string& address, const SshServer& server,
               const HostOptions& options, const std::string& modulePath, CallLog& log,
               BoardCounters* counters);

}  // namespace quorvex
