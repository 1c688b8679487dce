// One download through sendByZmodem to lrzsz's rz over a socket pair, the way a caller's
// line carries it (minus the network): rz reads and writes the far end of the pair.
//
// Usage: zmodem_throughput FILE RECEIVE_DIR [-e] [--telnet]
//   -e: sz escapes control characters. --telnet: the line is a telnet line, as a listener's
//   node has it (every 255 doubled going out, IAC removed coming in), and a telnet client's
//   relay before rz undoes and redoes the doubling.
// Prints the outcome; exit status 0 when the file was sent and rz ended cleanly.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "line/socket_line.h"
#include "telnet/telnet_line.h"
#include "transfer/child_process.h"
#include "transfer/zmodem_send.h"

namespace {

/// The caller's telnet program between the line and rz: IAC IAC from the board becomes 255
/// for rz, and rz's 255 goes back doubled. Ends when either side closes.
void telnetClientRelay(int board, int rz) {
  bool iac = false;
  pollfd ends[2] = {{board, POLLIN, 0}, {rz, POLLIN, 0}};
  auto sendAll = [](int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      ssize_t put = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (put <= 0) return false;
      at += static_cast<size_t>(put);
    }
    return true;
  };
  char buffer[65536];
  while (poll(ends, 2, -1) > 0) {
    if (ends[0].revents) {
      ssize_t got = read(board, buffer, sizeof buffer);
      if (got <= 0) break;
      std::string data;
      data.reserve(static_cast<size_t>(got));
      if (!iac && std::memchr(buffer, '\xff', static_cast<size_t>(got)) == nullptr) {
        if (!sendAll(rz, std::string(buffer, static_cast<size_t>(got)))) break;
        continue;
      }
      for (ssize_t i = 0; i < got; ++i) {
        char c = buffer[i];
        if (iac) {
          if (c == '\xff') data += c;  // a doubled 255; other commands carry no data here
          iac = false;
        } else if (c == '\xff') {
          iac = true;
        } else {
          data += c;
        }
      }
      if (!sendAll(rz, data)) break;
    }
    if (ends[1].revents) {
      ssize_t got = read(rz, buffer, sizeof buffer);
      if (got <= 0) break;
      std::string wire;
      wire.reserve(static_cast<size_t>(got) + 16);
      for (ssize_t i = 0; i < got; ++i) {
        wire += buffer[i];
        if (buffer[i] == '\xff') wire += '\xff';
      }
      if (!sendAll(board, wire)) break;
    }
  }
  shutdown(board, SHUT_RDWR);
  shutdown(rz, SHUT_RDWR);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex;
  bool escape = false, telnet = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-e") == 0) {
      escape = true;
    } else if (std::strcmp(argv[i], "--telnet") == 0) {
      telnet = true;
    } else {
      argc = 0;
    }
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: zmodem_throughput FILE RECEIVE_DIR [-e] [--telnet]\n");
    return 2;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("socketpair");
    return 1;
  }
  // With --telnet, rz sits behind the client's relay on a pair of its own.
  int rzPair[2] = {-1, -1};
  std::thread relay;
  if (telnet) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, rzPair) != 0) {
      std::perror("socketpair");
      return 1;
    }
    relay = std::thread(telnetClientRelay, pair[1], rzPair[0]);
  }
  int rzEnd = telnet ? rzPair[1] : pair[1];
  ChildCommand receiver;
  receiver.argv = {findProgram({"rz", "lrz"}, "/usr/bin:/bin").value_or("/usr/bin/rz")};
  receiver.input = rzEnd;
  receiver.output = rzEnd;
  receiver.workingDirectory = argv[2];
  Spawned rz = spawnChild(receiver);
  close(rzEnd);
  if (rz.pid < 0) {
    std::fprintf(stderr, "%s\n", rz.error.c_str());
    return 1;
  }
  ZmodemOptions options;
  options.escapeControls = escape;
  options.drain = std::chrono::milliseconds(0);  // the bench times the transfer alone
  std::unique_ptr<Line> line;
  if (telnet) {
    line = std::make_unique<TelnetLine>(pair[0], TelnetMode::Inherited);
  } else {
    line = std::make_unique<SocketLine>(pair[0]);
  }
  int file = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string name = argv[1];
  name = name.substr(name.rfind('/') + 1);
  TransferResult result = sendByZmodem(*line, file, name, options);
  close(file);
  shutdown(pair[0], SHUT_RDWR);
  close(pair[0]);
  int status = 0;
  waitpid(rz.pid, &status, 0);
  if (relay.joinable()) relay.join();
  if (telnet) {
    close(pair[1]);
    close(rzPair[0]);
  }
  std::printf("%s %llu bytes (%llu relayed to rz) %s\n", outcomeName(result.outcome),
              static_cast<unsigned long long>(result.bytes),
              static_cast<unsigned long long>(result.bytesToCaller), result.detail.c_str());
  bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result.outcome == TransferOutcome::Sent && clean ? 0 : 1;
}
