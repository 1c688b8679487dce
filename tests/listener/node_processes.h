// What a running process holds, read from /proc as root reads it: its children, its
// descriptors and the sockets behind them, the loopback sockets of the system, its mappings and
// the bytes in them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::testing {

/// pid's children, their children and so on.
std::vector<pid_t> descendantsOf(pid_t pid);

/// One open descriptor: its number, what /proc/PID/fd/N links to, the socket's inode (0: none).
struct OpenDescriptor {
  int fd = -1;
  std::string target;
  uint64_t socket = 0;
};

/// Every descriptor pid holds.
std::vector<OpenDescriptor> descriptorsOf(pid_t pid);

/// One line of /proc/net/tcp or tcp6: the local port, the state (0x0A listening, 0x01
/// established) and the socket's inode.
struct TcpSocket {
  int localPort = 0;
  int remotePort = 0;
  int state = 0;
  uint64_t inode = 0;
};

/// Every TCP socket of the system, IPv4 and IPv6.
std::vector<TcpSocket> tcpSockets();

/// The inodes of every listening socket of the system: TCP in state LISTEN, and Unix
/// sockets accepting connections.
std::set<uint64_t> listeningSockets();

/// The inodes of the established connections whose own end is port: the server's side of
/// each caller's connection to that port.
std::set<uint64_t> connectionsTo(int port);

/// The processes among candidates holding one of sockets.
std::vector<pid_t> holdersOf(const std::vector<pid_t>& candidates,
                             const std::set<uint64_t>& sockets);

/// The values of a line of /proc/PID/status ("Uid:", "Gid:", "Groups:").
std::vector<long> statusValues(pid_t pid, const std::string& key);

/// The start of the first mapping of pid's executable, or nothing when it cannot be read.
std::optional<uintptr_t> programBase(pid_t pid);

/// One readable mapping of a process and the bytes that could be read from it.
struct MemoryRegion {
  uintptr_t start = 0;
  std::string name;   // the mapped file or [heap], [stack], ...; empty for anonymous memory
  std::string bytes;  // what reading /proc/PID/mem gave, from start on
};

/// Every readable mapping of pid with its bytes, but for those over 1 GiB (a sanitizer's shadow);
/// empty when its memory cannot be read.
std::vector<MemoryRegion> readMemory(pid_t pid);

/// Where in memory needle lies: "0x... in NAME" for each place, or empty when nowhere.
std::vector<std::string> placesOf(const std::vector<MemoryRegion>& memory, std::string_view needle);

}  // namespace quorvex::testing
