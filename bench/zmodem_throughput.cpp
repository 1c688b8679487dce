// One download through sendByZmodem to lrzsz's rz over a socket pair, the way a caller's
// line carries it (minus the network): rz reads and writes the far end of the pair.
//
// Usage: zmodem_throughput FILE RECEIVE_DIR [-e]     (-e: sz escapes control characters)
// Prints the outcome; exit status 0 when the file was sent and rz ended cleanly.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "line/socket_line.h"
#include "transfer/child_process.h"
#include "transfer/zmodem_send.h"

int main(int argc, char** argv) {
  using namespace quorvex;
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "-e") != 0)) {
    std::fprintf(stderr, "usage: zmodem_throughput FILE RECEIVE_DIR [-e]\n");
    return 2;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("socketpair");
    return 1;
  }
  ChildSpec receiver;
  receiver.argv = {findProgram({"rz", "lrz"}, "/usr/bin:/bin").value_or("/usr/bin/rz")};
  receiver.input = pair[1];
  receiver.output = pair[1];
  receiver.workingDirectory = argv[2];
  Spawned rz = spawnChild(receiver);
  close(pair[1]);
  if (rz.pid < 0) {
    std::fprintf(stderr, "%s\n", rz.error.c_str());
    return 1;
  }
  ZmodemOptions options;
  options.escapeControls = argc == 4;
  options.drain = std::chrono::milliseconds(0);  // the bench times the transfer alone
  SocketLine line(pair[0]);
  TransferResult result = sendByZmodem(line, argv[1], options);
  close(pair[0]);
  int status = 0;
  waitpid(rz.pid, &status, 0);
  std::printf("%s %llu bytes (%llu relayed to rz) %s\n", outcomeName(result.outcome),
              static_cast<unsigned long long>(result.bytes),
              static_cast<unsigned long long>(result.bytesToCaller), result.detail.c_str());
  bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result.outcome == TransferOutcome::Sent && clean ? 0 : 1;
}
