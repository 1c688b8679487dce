/*
 * Opens the one line a door uses to talk to its caller and holds it until the DoorConnection is
 * destroyed. The command line's choice comes first, and the drop file decides only when that
 * choice is left to it. Each path ends by putting a Line into line_, and ownFd_ records a
 * descriptor only when the door must close it itself. An empty result means success; a
 * DoorLineError carries the message and exit status.
 */
#include "door/door_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line/fd_line.h"
#include "line/socket_line.h"
#include "telnet/libtelnet_library.h"
#include "telnet/telnet_line.h"
#include "telnet/telnet_pipe_line.h"

namespace quorvex {
namespace {

/// Why fd cannot be the caller's telnet socket, or "" when it can.
std::string socketProblem(int fd) {
  // F_GETFD only reads the descriptor's flags, so it fails for a number that is not open and
  // changes nothing.
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    return "descriptor " + std::to_string(fd) +
           " is not open in this process (the board must leave it open for its door)";
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    return "descriptor " + std::to_string(fd) + " is no socket";
  }
  int type = 0;
  socklen_t size = sizeof type;
  // A datagram socket passes the S_ISSOCK test too; telnet needs an ordered byte stream.
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    return "descriptor " + std::to_string(fd) + " is no stream socket";
  }
  return "";
}

}  // namespace

std::optional<DoorLineError> DoorConnection::openInheritedSocket(const DropFile& dropFile,
                                                                 const std::string& path) {
  // Checked before ownFd_ takes the number, so the destructor never closes a descriptor that
  // failed the check.
  std::string problem = socketProblem(dropFile.socketHandle);
  if (!problem.empty()) return DoorLineError{path + ":2: " + problem, 2};
  if (libtelnet(&problem) == nullptr) return DoorLineError{problem, 1};
  // The board negotiated telnet already and set the socket up as it likes: frame only.
  ownFd_ = dropFile.socketHandle;
  line_ = std::make_unique<TelnetLine>(ownFd_, TelnetMode::Inherited);
  return std::nullopt;
}

std::optional<DoorLineError> DoorConnection::openTerminal(bool colour) {
  // /dev/tty is the controlling terminal even when standard input and output are redirected, and
  // opening it fails when the process has none.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return DoorLineError{
        "the drop file has the caller at the board's own keyboard, but there is "
        "no terminal here (--stdio takes standard input and output instead)",
        1};
  }
  // Stored before raw mode is tried, so the destructor closes the terminal even if enter fails.
  ownFd_ = fd;
  if (std::optional<std::string> error = terminal_.enter(fd, fd, colour)) {
    return DoorLineError{*error, 1};
  }
  line_ = std::make_unique<FdLine>(fd, fd);
  return std::nullopt;
}

std::optional<DoorLineError> DoorConnection::dialBoard(const DoorOptions& door) {
  std::string where = door.connectHost + ":" + std::to_string(door.connectPort);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string port = std::to_string(door.connectPort);
  if (int failed = getaddrinfo(door.connectHost.c_str(), port.c_str(), &hints, &found)) {
    return DoorLineError{"--connect: cannot find " + where + ": " + gai_strerror(failed), 1};
  }
  int lastError = 0;
  // Tries the addresses in order until one connects: if the first refuses, its socket is closed
  // and the next is tried. Only the last failure reaches the message.
  for (addrinfo* at = found; at != nullptr && ownFd_ < 0; at = at->ai_next) {
    int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
      ownFd_ = fd;
    } else {
      // Saved before close, which may overwrite errno.
      lastError = errno;
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (ownFd_ < 0) {
    return DoorLineError{"--connect: cannot connect to " + where + ": " + std::strerror(lastError),
                         1};
  }
  // Our own connection: an echoed key goes out at once, not after the board's delayed ACK.
  int on = 1;
  setsockopt(ownFd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  line_ = std::make_unique<SocketLine>(ownFd_);
  return std::nullopt;
}

DoorConnection::~DoorConnection() {
  // The order matters: the terminal is restored while its descriptor is still open, and the line
  // goes before the descriptor it uses is closed.
  terminal_.restore();
  line_.reset();
  if (ownFd_ >= 0) close(ownFd_);
}

std::optional<DoorLineError> DoorConnection::open(const DropFile& dropFile, const std::string& path,
                                                  const DoorOptions& door, bool colour) {
  // Both are tested because standard input and output leave ownFd_ at -1, while a failed
  // openTerminal can leave ownFd_ set without a line.
  if (line_ || ownFd_ >= 0) return DoorLineError{"the caller's line is opened once", 1};
  switch (door.doorLine) {
    case DoorLine::Stdio:
      break;
    case DoorLine::StdioTelnet:
      if (std::string problem; libtelnet(&problem) == nullptr) return DoorLineError{problem, 1};
      line_ = std::make_unique<TelnetPipeLine>(STDIN_FILENO, STDOUT_FILENO);
      return std::nullopt;
    case DoorLine::Connect:
      return dialBoard(door);
    case DoorLine::FromDropFile:
      // Only DOOR32.SYS gives a socket handle; in the other formats socketHandle stays -1.
      if (dropFile.format == DropFormat::Door32Sys && dropFile.commType == CommType::Telnet) {
        return openInheritedSocket(dropFile, path);
      }
      if (dropFile.commType == CommType::Local) return openTerminal(colour);
      break;  // a serial port or anything else: the board relays it on stdio
  }
  // ownFd_ stays -1 here, so the destructor does not close standard input or output itself.
  line_ = std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO);
  return std::nullopt;
}

}  // namespace quorvex
