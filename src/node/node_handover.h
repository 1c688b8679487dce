// What the listener hands each process it starts from its own program, and where that
// process finds it: fixed descriptor numbers (everything else the listener holds is closed
// at exec) and a few words after `--node-role KIND`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

/// The first argument that makes the program a node; the kind comes next.
inline constexpr char kNodeRoleOption[] = "--node-role";

/// The kinds of process the listener starts: a node for a telnet or SSH caller, a browser
/// connection's process (a node once it is a WebSocket caller), the short-lived ones
/// telling an SSH caller the board is busy or answering a browser 503 in TLS, and a starter
/// that forks the nodes of one kind from its own image.
enum class NodeRole { Telnet, Ssh, Web, SshBusy, TlsBusy, Starter };

/// The word for role on the command line.
const char* nodeRoleWord(NodeRole role);
/// The role word names; none for any other word.
std::optional<NodeRole> nodeRoleOf(std::string_view word);

/// The descriptor numbers a started process finds what it was handed at; a number not
/// handed is closed.
namespace handed {
inline constexpr int kConnection = 3;    // the caller's socket
inline constexpr int kLog = 4;           // the --log file (none: standard error)
inline constexpr int kCounters = 5;      // the board's counters (shared memory)
inline constexpr int kRecords = 6;       // the node records (shared memory)
inline constexpr int kEndings = 7;       // the node endings (shared memory)
inline constexpr int kSettings = 8;      // the node's settings as text (sealed)
inline constexpr int kEarly = 9;         // what the caller sent before it started (sealed)
inline constexpr int kCertificate = 10;  // a TLS web port's certificate chain (sealed)
inline constexpr int kKey = 11;          // the SSH host key, or the TLS key (sealed)
inline constexpr int kRequest = 12;      // a browser process's end of its node request pair
inline constexpr int kStarterLink = 13;  // a starter's end of its link to the listener
inline constexpr int kTlsPlugin = 14;    // the TLS plug-in's file, opened by the listener
inline constexpr int kFirst = kConnection;
inline constexpr int kLast = kTlsPlugin;
}  // namespace handed

}  // namespace quorvex
