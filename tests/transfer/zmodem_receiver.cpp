/*
 * Plays the caller in a ZMODEM download: it starts rz on one end of a socket pair, and a relay
 * thread carries bytes between the other end and the line's far socket. The relay counts what
 * comes from the sender, so that it can stop rz or drop the connection at a planned point. finish
 * ends the thread first and then collects rz's exit status. Thread and owner share the descriptors
 * without a lock, so the owner leaves them alone until the join.
 */
#include "zmodem_receiver.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "transfer/child_process.h"

namespace quorvex::testing {
namespace {

/// Writes all of bytes to a socket; false once the other side is gone.
bool sendAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return where SIGPIPE would end the test program.
    ssize_t put = send(fd, bytes, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

ZmodemReceiver::ZmodemReceiver(int farFd, const std::string& directory, ReceiverPlan plan)
    : far(farFd), plan(plan) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = "no socket pair";
    return;
  }
  rzSocket = pair[0];
  ChildCommand command;
  command.argv = {findProgram({"rz", "lrz"}, "/usr/bin:/bin").value_or("/usr/bin/rz")};
  command.input = pair[1];
  command.output = pair[1];
  command.workingDirectory = directory;
  Spawned spawned = spawnChild(command);
  // With this copy closed, rz holds the only other end, and its exit shows up in the relay as an
  // end of file.
  close(pair[1]);
  rz = spawned.pid;
  error = spawned.error;
  // Started last, since relay reads rz and rzSocket at once. It also runs when rz did not start,
  // and then just drains the far end.
  thread = std::thread([this] { relay(); });
}

ZmodemReceiver::~ZmodemReceiver() {
  // Joins the relay before the descriptors it uses are closed.
  finish();
  if (far >= 0) close(far);
  if (rzSocket >= 0) close(rzSocket);
}

void ZmodemReceiver::relay() {
  size_t fromSender = 0;
  // Apart: rz's last words (its cancel) may still wait to be read after it stops reading.
  bool rzTakes = rz > 0;
  bool rzTalks = rz > 0;
  bool farOpen = true;
  bool terminated = false;
  char buffer[16384];
  while (!stopping && farOpen) {
    // poll ignores an entry whose descriptor is -1, so an rz that has gone quiet no longer wakes
    // the loop. The 20 ms limit lets a request to stop be noticed while nothing arrives.
    pollfd entries[2] = {{far, POLLIN, 0}, {rzTalks ? rzSocket : -1, POLLIN, 0}};
    if (poll(entries, 2, 20) <= 0) continue;
    if (entries[0].revents) {
      ssize_t got = recv(far, buffer, sizeof buffer, 0);
      if (got <= 0) {
        farOpen = false;
        break;
      }
      fromSender += static_cast<size_t>(got);
      // When rz no longer takes data, the far end is still read and counted, so the sender does
      // not block and rz's last words can still be passed on.
      if (rzTakes && !sendAll(rzSocket, buffer, static_cast<size_t>(got))) rzTakes = false;
      // Reads bring up to 16384 bytes, so the threshold is usually passed and not hit exactly. The
      // flag keeps the signal from being sent again with each later read.
      if (plan.terminateAfter && !terminated && fromSender >= *plan.terminateAfter) {
        kill(rz, SIGTERM);
        terminated = true;
      }
      if (plan.hangUpAfter && fromSender >= *plan.hangUpAfter) {
        close(far);  // the caller drops the connection
        // Tells the destructor that this descriptor is already closed.
        far = -1;
        farOpen = false;
      }
    }
    if (rzTalks && entries[1].revents) {
      ssize_t got = recv(rzSocket, buffer, sizeof buffer, 0);
      if (got <= 0)
        rzTalks = false;
      else if (!sendAll(far, buffer, static_cast<size_t>(got)))
        farOpen = false;
    }
  }
  // Without its sender rz is told so by the end of its input.
  shutdown(rzSocket, SHUT_WR);
}

bool ZmodemReceiver::finish() {
  stopping = true;
  if (thread.joinable()) thread.join();
  // The status is kept, so a second call, such as the destructor's, does not wait for a process
  // already reaped.
  if (rz > 0 && !status) {
    for (int i = 0; i < 1000 && !status; ++i) {
      status = reapIfEnded(rz);
      if (!status) usleep(10000);
    }
    if (!status) status = killAndReap(rz);
  }
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool processGone(pid_t pid) {
  std::string entry = "/proc/" + std::to_string(pid);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct stat info;
  // A process that has ended but was not reaped keeps its /proc entry, so this waits for the
  // reaping as well as for the exit.
  while (stat(entry.c_str(), &info) == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(10000);
  }
  return true;
}

}  // namespace quorvex::testing
