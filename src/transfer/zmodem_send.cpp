#include "transfer/zmodem_send.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "transfer/child_process.h"
#include "transfer/receiver_replies.h"

namespace quorvex {
namespace {

using std::chrono::milliseconds;

/// The caller's bytes held for sz at most; beyond this the line is not read until sz takes
/// some, so a receiver that floods us cannot grow our memory.
constexpr size_t kMaxHeldForSender = 64 * 1024;
/// The longest wait between looking at sz and looking at the line. Waits start at 1 ms after
/// anything moved and double while nothing does, so a reply crosses with little delay and
/// an idle transfer costs little.
constexpr milliseconds kLongestSlice{16};

/// Our end of the socket sz reads and writes; closed on every path.
struct SenderSocket {
  ~SenderSocket() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

enum class RelayEnd { SenderEnded, HungUp, Idle };

/// Moves bytes between sz and the line until sz has ended, the line is gone or nothing has
/// moved for the inactivity bound.
struct Relay {
  Relay(Line& line, int sender, pid_t pid, milliseconds inactivity)
      : line(line), sender(sender), pid(pid), inactivity(inactivity) {}

  RelayEnd run();

  Line& line;
  int sender;
  pid_t pid;
  milliseconds inactivity;
  ReceiverReplies replies;
  uint64_t toCaller = 0;
  uint64_t fromCaller = 0;
  int waitStatus = 0;  // sz's, once SenderEnded

 private:
  /// Relays what sz has written, waiting up to slice for it; false on a hangup.
  bool fromSender(milliseconds slice);
  /// Hands sz what the caller sent, as far as it takes it now.
  void toSender();
  /// Takes what the caller has sent by deadline; false on a hangup.
  bool fromLine(Deadline deadline);

  std::string held;  // the caller's bytes not yet taken by sz
  bool senderClosed = false;
  bool moved = false;  // anything relayed in the current round
};

RelayEnd Relay::run() {
  Deadline lastMoved = Clock::now();
  milliseconds slice{1};
  for (;;) {
    moved = false;
    if (senderClosed) {
      if (std::optional<int> status = reapIfEnded(pid)) {
        waitStatus = *status;
        return RelayEnd::SenderEnded;
      }
    }
    if (!fromSender(slice)) return RelayEnd::HungUp;
    if (!held.empty()) toSender();
    if (held.size() < kMaxHeldForSender) {
      // Once sz has closed its end there is no socket to wait on: the line paces the loop.
      Deadline until = senderClosed ? Clock::now() + slice : Clock::now();
      if (!fromLine(until)) return RelayEnd::HungUp;
    }
    if (!held.empty()) toSender();
    Deadline now = Clock::now();
    if (moved) {
      lastMoved = now;
      slice = milliseconds(1);
    } else {
      if (now - lastMoved >= inactivity) return RelayEnd::Idle;
      slice = std::min(slice * 2, kLongestSlice);
    }
  }
}

bool Relay::fromSender(milliseconds slice) {
  if (senderClosed) return true;
  pollfd entry{sender, POLLIN, 0};
  if (!held.empty()) entry.events |= POLLOUT;
  int ready = poll(&entry, 1, static_cast<int>(slice.count()));
  if (ready <= 0 || !(entry.revents & (POLLIN | POLLHUP | POLLERR))) return true;
  char buffer[64 * 1024];
  ssize_t got = recv(sender, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  if (got <= 0) {
    senderClosed = true;  // sz has exited (or closed its output, which ends it for us too)
    held.clear();
    return true;
  }
  moved = true;
  toCaller += static_cast<uint64_t>(got);
  return line.write(std::string_view(buffer, static_cast<size_t>(got)));
}

void Relay::toSender() {
  if (senderClosed) {
    held.clear();
    return;
  }
  ssize_t put = send(sender, held.data(), held.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (put > 0) {
    held.erase(0, static_cast<size_t>(put));
  } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    held.clear();  // sz has gone; its end of the socket shows that to fromSender too
  }
}

bool Relay::fromLine(Deadline deadline) {
  std::string got;
  ReadStatus status = line.read(got, deadline);
  if (status == ReadStatus::Closed) return false;
  if (got.empty()) return true;
  moved = true;
  fromCaller += got.size();
  replies.feed(got);
  if (!senderClosed) held += got;
  return true;
}

/// Reads and discards what the caller's receiver still sends, until drain has passed.
void drainLine(Line& line, milliseconds drain) {
  Deadline until = Clock::now() + drain;
  std::string ignored;
  do {
    ignored.clear();
    if (line.read(ignored, until) == ReadStatus::Closed) return;
  } while (Clock::now() < until);
}

std::vector<std::string> senderArguments(const std::string& program, const std::string& path,
                                         bool escapeControls) {
  std::vector<std::string> argv{program};
  if (escapeControls) argv.push_back("-e");
  argv.push_back("--");  // the path is never read as an option, whatever it starts with
  argv.push_back(path);
  return argv;
}

/// Sent, Cancelled or Failed from how sz ended and what the receiver said.
void judgeEnding(int status, const ReceiverReplies& replies, uint64_t size,
                 TransferResult& result) {
  bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (clean && replies.skipped) {
    result.outcome = TransferOutcome::Cancelled;
    result.detail = "the receiver declined the file";
  } else if (clean) {
    result.outcome = TransferOutcome::Sent;
    result.bytes = size;
  } else {
    result.outcome = replies.cancelled ? TransferOutcome::Cancelled : TransferOutcome::Failed;
    result.detail = "sz " + describeWaitStatus(status);
  }
}

}  // namespace

const char* outcomeName(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Sent:
      return "sent";
    case TransferOutcome::Cancelled:
      return "cancelled";
    case TransferOutcome::Failed:
      return "failed";
    case TransferOutcome::HungUp:
      return "hung up";
    case TransferOutcome::TimedOut:
      return "timed out";
  }
  return "failed";
}

TransferResult sendByZmodem(Line& line, const std::string& path, const ZmodemOptions& options) {
  TransferResult result;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.detail = "not a regular file";
    return result;
  }
  std::string program = options.program;
  if (program.empty()) {
    const char* searchPath = getenv("PATH");
    std::optional<std::string> found =
        findProgram({"sz", "lsz"}, searchPath != nullptr ? searchPath : "/usr/bin:/bin");
    if (!found) {
      result.detail = "no sz on the PATH (Debian package lrzsz)";
      return result;
    }
    program = *found;
  }

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    result.detail = std::string("cannot make a socket for sz: ") + std::strerror(errno);
    return result;
  }
  SenderSocket ours{pair[0]};
  ChildSpec spec;
  spec.argv = senderArguments(program, path, options.escapeControls);
  spec.input = pair[1];
  spec.output = pair[1];
  spec.errors = options.logFd;
  Spawned spawned = spawnChild(spec);
  close(pair[1]);
  if (spawned.pid < 0) {
    result.detail = spawned.error;
    return result;
  }
  result.senderPid = spawned.pid;

  Relay relay(line, ours.fd, spawned.pid, options.inactivity);
  RelayEnd end = relay.run();
  result.bytesToCaller = relay.toCaller;
  result.bytesFromCaller = relay.fromCaller;
  if (end == RelayEnd::SenderEnded) {
    judgeEnding(relay.waitStatus, relay.replies, static_cast<uint64_t>(info.st_size), result);
  } else {
    std::string ended = "sz " + describeWaitStatus(killAndReap(spawned.pid));
    if (end == RelayEnd::HungUp) {
      result.outcome = TransferOutcome::HungUp;
      result.detail = "the line hung up; " + ended;
    } else {
      result.outcome = TransferOutcome::TimedOut;
      result.detail =
          "nothing relayed for " + std::to_string(options.inactivity.count()) + " ms; " + ended;
      line.write(kZmodemCancel);
    }
  }
  if (!line.hungUp()) drainLine(line, options.drain);
  return result;
}

}  // namespace quorvex
