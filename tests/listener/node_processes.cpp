/*
 * Parses /proc text into numbers, sets and byte strings that can be compared. The socket inode
 * joins two sources: descriptorsOf takes it from a process's descriptor links, tcpSockets and
 * listeningSockets take it from the kernel's tables, and holdersOf matches the two. For memory,
 * mappingsOf supplies address ranges, readMemory copies their bytes, and placesOf turns a match
 * back into an address. Nothing is cached, so a later call may answer differently for a process
 * that is still running.
 */
#include "node_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace quorvex::testing {

namespace {

std::string proc(pid_t pid, const std::string& rest) {
  return "/proc/" + std::to_string(pid) + "/" + rest;
}

// The kernel lists children under the thread that started them, so the files of all tasks are
// joined. A pid that is gone has no task directory and gives an empty list.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(proc(pid, "task"), ignored)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

/// The inode in a "socket:[N]" link, or 0.
uint64_t socketInode(const std::string& target) {
  unsigned long long inode = 0;
  // sscanf returns how many values it stored: "socket:[48213]" stores one and gives 48213, while
  // "pipe:[77]" fails at the literal text and gives 0.
  return std::sscanf(target.c_str(), "socket:[%llu]", &inode) == 1 ? inode : 0;
}

}  // namespace

std::vector<pid_t> descendantsOf(pid_t pid) {
  std::vector<pid_t> found;
  // A std::function, because the lambda has to call itself by name. Parents come before their own
  // children: if pid has 10 and 11, and 10 has 12, the result is 10, 12, 11, without pid itself.
  std::function<void(pid_t)> walk = [&](pid_t parent) {
    for (pid_t child : childrenOf(parent)) {
      found.push_back(child);
      walk(child);
    }
  };
  walk(pid);
  return found;
}

std::vector<OpenDescriptor> descriptorsOf(pid_t pid) {
  std::vector<OpenDescriptor> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(proc(pid, "fd"), ignored)) {
    OpenDescriptor descriptor;
    descriptor.fd = std::atoi(entry.path().filename().c_str());
    // A descriptor closed since the directory was listed leaves an empty target, and so socket 0,
    // but keeps its entry.
    descriptor.target = std::filesystem::read_symlink(entry.path(), ignored).string();
    descriptor.socket = socketInode(descriptor.target);
    found.push_back(descriptor);
  }
  // Directory order is not promised to be numeric.
  std::sort(found.begin(), found.end(),
            [](const OpenDescriptor& a, const OpenDescriptor& b) { return a.fd < b.fd; });
  return found;
}

std::vector<TcpSocket> tcpSockets() {
  std::vector<TcpSocket> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long long inode = 0;
      // The inode is the tenth column, so the nine before it are read just to get past them; a
      // line that ends early is skipped.
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode)) {
        continue;
      }
      // The port is the hexadecimal part after the last colon: "0100007F:1F90" gives 8080.
      auto port = [](const std::string& address) {
        size_t colon = address.rfind(':');
        return colon == std::string::npos
                   ? 0
                   : static_cast<int>(std::stoul(address.substr(colon + 1), nullptr, 16));
      };
      found.push_back(
          {port(local), port(remote), static_cast<int>(std::stoul(state, nullptr, 16)), inode});
    }
  }
  return found;
}

std::set<uint64_t> listeningSockets() {
  std::set<uint64_t> found;
  for (const TcpSocket& socket : tcpSockets()) {
    if (socket.state == 0x0A) found.insert(socket.inode);
  }
  // Num RefCount Protocol Flags Type St Inode [Path]; __SO_ACCEPTCON in Flags: listening.
  std::ifstream in("/proc/net/unix");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state;
    unsigned long long inode = 0;
    if (!(fields >> slot >> references >> protocol >> flags >> type >> state >> inode)) continue;
    // The flags are printed in hexadecimal, so "00010000" has the bit set and "00000000" does not.
    if (std::stoul(flags, nullptr, 16) & 0x10000) found.insert(inode);
  }
  return found;
}

std::set<uint64_t> connectionsTo(int port) {
  std::set<uint64_t> found;
  for (const TcpSocket& socket : tcpSockets()) {
    // On loopback both ends of a connection have a row. For port 8080 and a caller on 50000, the
    // row with local port 8080 matches; the caller's row has 8080 as its remote port and is left
    // out.
    if (socket.localPort == port && socket.state == 0x01) found.insert(socket.inode);
  }
  return found;
}

// Keeps the order of candidates and names each entry at most once, however many of the sockets it
// holds. The set must not contain 0: descriptors that are no sockets carry that value and would
// match.
std::vector<pid_t> holdersOf(const std::vector<pid_t>& candidates,
                             const std::set<uint64_t>& sockets) {
  std::vector<pid_t> found;
  for (pid_t pid : candidates) {
    std::vector<OpenDescriptor> held = descriptorsOf(pid);
    if (std::any_of(held.begin(), held.end(),
                    [&](const OpenDescriptor& d) { return sockets.contains(d.socket); })) {
      found.push_back(pid);
    }
  }
  return found;
}

// The key needs its colon, as it is matched as a prefix and cut off before the numbers are read. A
// missing line and a line without numbers both give an empty list.
std::vector<long> statusValues(pid_t pid, const std::string& key) {
  std::ifstream in(proc(pid, "status"));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key)) continue;
    std::istringstream values(line.substr(key.size()));
    std::vector<long> found;
    for (long value; values >> value;) found.push_back(value);
    return found;
  }
  return {};
}

namespace {

/// One line of /proc/PID/maps.
struct Mapping {
  uintptr_t start = 0, end = 0;
  std::string permissions;
  std::string name;
};

std::vector<Mapping> mappingsOf(pid_t pid) {
  std::vector<Mapping> found;
  std::ifstream in(proc(pid, "maps"));
  for (std::string line; std::getline(in, line);) {
    // start-end perms offset dev inode [name]
    Mapping mapping;
    unsigned long long start = 0, end = 0;
    char permissions[8] = {};
    int consumed = 0;
    // Only start, end and permissions count towards the 3, since skipped fields and %n are not
    // counted. The width 7 leaves room for the terminator in permissions, and the blank before %n
    // skips the padding, so consumed points at the name's first character.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &start, &end, permissions,
                    &consumed) < 3) {
      continue;
    }
    mapping.start = start;
    mapping.end = end;
    mapping.permissions = permissions;
    // Anonymous memory has nothing after the inode, so the name stays empty.
    if (consumed > 0 && static_cast<size_t>(consumed) <= line.size()) {
      mapping.name = line.substr(static_cast<size_t>(consumed));
    }
    found.push_back(mapping);
  }
  return found;
}

}  // namespace

std::optional<uintptr_t> programBase(pid_t pid) {
  std::error_code error;
  std::string program = std::filesystem::read_symlink(proc(pid, "exe"), error).string();
  if (error) return std::nullopt;
  for (const Mapping& mapping : mappingsOf(pid)) {
    // The kernel lists mappings by rising address, so the first match is the lowest one.
    if (mapping.name == program) return mapping.start;
  }
  return std::nullopt;
}

std::vector<MemoryRegion> readMemory(pid_t pid) {
  constexpr uintptr_t kLargestRegionRead = uintptr_t{1} << 30;
  std::vector<MemoryRegion> found;
  int mem = open(proc(pid, "mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return found;
  for (const Mapping& mapping : mappingsOf(pid)) {
    // The kernel's own pages ([vvar], [vsyscall]) are no memory of the program's.
    if (mapping.permissions.empty() || mapping.permissions[0] != 'r' ||
        mapping.name.starts_with("[vvar") || mapping.name == "[vsyscall]") {
      continue;
    }
    // A sanitizer's shadow reserves terabytes and holds no data of the program's: a heap,
    // a malloc arena or a mapped file here is far smaller.
    if (mapping.end - mapping.start > kLargestRegionRead) continue;
    MemoryRegion region{mapping.start, mapping.name, {}};
    region.bytes.resize(mapping.end - mapping.start);
    size_t got = 0;
    // One pread may return less than asked, so reading goes on from where it stopped. The offset
    // in mem is the process's own address, hence start + got.
    while (got < region.bytes.size()) {
      ssize_t n = pread(mem, region.bytes.data() + got, region.bytes.size() - got,
                        static_cast<off_t>(mapping.start + got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // Cut to what was read, so that bytes[i] is the byte at start + i and no zero filling is
    // searched; placesOf relies on this.
    region.bytes.resize(got);
    if (got > 0) found.push_back(std::move(region));
  }
  close(mem);
  return found;
}

std::vector<std::string> placesOf(const std::vector<MemoryRegion>& memory,
                                  std::string_view needle) {
  std::vector<std::string> places;
  for (const MemoryRegion& region : memory) {
    // Stepping by one byte also finds overlapping places: "aa" in "aaa" is reported at offsets 0
    // and 1. Regions are searched separately, so a needle running from one mapping into the next
    // is not reported.
    for (size_t at = region.bytes.find(needle); at != std::string::npos;
         at = region.bytes.find(needle, at + 1)) {
      char address[32];
      std::snprintf(address, sizeof address, "0x%llx",
                    static_cast<unsigned long long>(region.start + at));
      places.push_back(std::string(address) + " in " +
                       (region.name.empty() ? "anonymous memory" : region.name));
    }
  }
  return places;
}

}  // namespace quorvex::testing
