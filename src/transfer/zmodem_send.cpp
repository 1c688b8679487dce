#include "transfer/zmodem_send.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "line/poll_timeout.h"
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
/// How often the line is looked at while sz has more to send.
constexpr std::chrono::microseconds kLineLookWhileStreaming{1000};

/// How long sz may take to end by itself once the line has gone: long enough to say its
/// last goodbye, short enough that a hangup mid-file does not keep the node waiting.
constexpr milliseconds kHangupGrace{1000};

/// Our end of the socket sz reads and writes; closed on every path.
struct SenderSocket {
  ~SenderSocket() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

enum class RelayEnd { SenderEnded, HungUp, Idle, Stopped };

/// Moves bytes between sz and the line until sz has ended, the line is gone, nothing has
/// moved for the inactivity bound or the board is going down.
struct Relay {
  Relay(Line& line, int sender, pid_t pid, milliseconds inactivity,
        const volatile sig_atomic_t* stopRequested)
      : line(line),
        sender(sender),
        pid(pid),
        inactivity(inactivity),
        stopRequested(stopRequested) {}

  RelayEnd run();

  Line& line;
  int sender;
  pid_t pid;
  milliseconds inactivity;
  const volatile sig_atomic_t* stopRequested;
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
  bool moved = false;        // anything relayed in the current round
  bool senderSpoke = false;  // sz's bytes among it
  bool streaming = false;    // sz spoke in the round before
};

RelayEnd Relay::run() {
  Deadline lastMoved = Clock::now();
  Deadline lastLineLook = lastMoved;
  milliseconds slice{1};
  for (;;) {
    if (stopRequested != nullptr && *stopRequested) return RelayEnd::Stopped;
    streaming = senderSpoke;
    moved = false;
    senderSpoke = false;
    if (senderClosed) {
      if (std::optional<int> status = reapIfEnded(pid)) {
        waitStatus = *status;
        return RelayEnd::SenderEnded;
      }
    }
    if (!fromSender(slice)) return RelayEnd::HungUp;
    if (!held.empty()) toSender();
    // While sz streams, a look at the line per millisecond is plenty: the receiver speaks
    // rarely, and a look per 1 KiB block would cost more than the block's relaying.
    Deadline now = Clock::now();
    bool lineDue = !senderSpoke || now - lastLineLook >= kLineLookWhileStreaming;
    if (lineDue && held.size() < kMaxHeldForSender) {
      lastLineLook = now;
      // Once sz has closed its end there is no socket to wait on: the line paces the loop.
      if (!fromLine(senderClosed ? now + slice : now)) return RelayEnd::HungUp;
      if (!held.empty()) toSender();
    }
    now = Clock::now();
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
  char buffer[64 * 1024];
  // Take what is there first: while sz streams, a wait beforehand is a wasted system call.
  ssize_t got = recv(sender, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    pollfd entry{sender, POLLIN, 0};
    if (poll(&entry, 1, pollTimeout(slice)) <= 0) return true;
    got = recv(sender, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  }
  if (got <= 0) {
    senderClosed = true;  // sz has exited (or closed its output, which ends it for us too)
    held.clear();
    return true;
  }
  size_t size = static_cast<size_t>(got);
  // While sz streams it writes a block at a time; letting a few gather first saves a
  // wake-up and a line write per block. Only when sz spoke just before: a lone reply
  // goes on at once.
  if (streaming && size < sizeof buffer / 4) {
    timespec gather{0, 150'000};
    nanosleep(&gather, nullptr);
    ssize_t more = recv(sender, buffer + size, sizeof buffer - size, MSG_DONTWAIT);
    if (more > 0) size += static_cast<size_t>(more);
  }
  moved = true;
  senderSpoke = true;
  toCaller += size;
  return line.write(std::string_view(buffer, size));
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

/// Once the line is gone: sz's input ends and its output is read and dropped for a short
/// while, so a sz that had already finished exits as it would have; its wait status, or
/// nothing when it is still running (the caller then kills it).
std::optional<int> settleAfterHangup(int sender, pid_t pid) {
  shutdown(sender, SHUT_WR);
  Deadline until = Clock::now() + kHangupGrace;
  bool open = true;
  while (Clock::now() < until) {
    if (std::optional<int> status = reapIfEnded(pid)) return status;
    pollfd entry{open ? sender : -1, POLLIN, 0};  // -1: only the wait, no busy loop
    if (poll(&entry, 1, 10) > 0) {
      char buffer[64 * 1024];
      ssize_t got = recv(sender, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        open = false;
    }
  }
  return std::nullopt;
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

std::vector<std::string> senderArguments(const std::string& program, const std::string& name,
                                         bool escapeControls) {
  std::vector<std::string> argv{program};
  if (escapeControls) argv.push_back("-e");
  argv.push_back("--");  // the name is never read as an option, whatever it starts with
  argv.push_back(name);
  return argv;
}

/// Where sz finds the file it sends: a private directory (ours alone, 0700) holding one link,
/// the file's own name -> /proc/self/fd/3, which in sz is the descriptor it inherited. sz sends
/// the name it was given with the file's size, time and mode, and the name leads to nothing
/// but the file already open. Removed with the link on every path.
class SenderName {
 public:
  explicit SenderName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      error = "the file has no name sz can send";
      return;
    }
    const char* temporary = getenv("TMPDIR");
    std::string folder = (temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
    folder += "/quorvex-sz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      error = "cannot make a folder for sz: " + std::string(std::strerror(errno));
      return;
    }
    directory = folder;
    link = folder + "/" + name;
    if (symlink("/proc/self/fd/3", link.c_str()) != 0) {
      error = "cannot name the file for sz: " + std::string(std::strerror(errno));
      link.clear();
    }
  }
  ~SenderName() {
    if (!link.empty()) unlink(link.c_str());
    if (!directory.empty()) rmdir(directory.c_str());
  }
  SenderName(const SenderName&) = delete;
  SenderName& operator=(const SenderName&) = delete;

  std::string directory;  // sz's working directory
  std::string error;      // why there is none, when there is none

 private:
  std::string link;
};

/// Sent, Cancelled or Failed from how sz ended and what the receiver said.
void judgeEnding(int status, const ReceiverReplies& replies, uint64_t size,
                 TransferResult& result) {
  bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (clean && replies.skipped()) {
    result.outcome = TransferOutcome::Cancelled;
    result.detail = "the receiver declined the file";
  } else if (clean) {
    result.outcome = TransferOutcome::Sent;
    result.bytes = size;
  } else {
    result.outcome = replies.cancelled() ? TransferOutcome::Cancelled : TransferOutcome::Failed;
    result.detail = "sz " + describeWaitStatus(status);
  }
}

}  // namespace

std::optional<std::string> findZmodemSender() {
  const char* searchPath = getenv("PATH");
  return findProgram({"sz", "lsz"}, searchPath != nullptr ? searchPath : "/usr/bin:/bin");
}

TransferResult sendByZmodem(Line& line, int file, const std::string& name,
                            const ZmodemOptions& options) {
  TransferResult result;
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.detail = "not a regular file";
    return result;
  }
  std::string program = options.program;
  if (program.empty()) {
    std::optional<std::string> found = findZmodemSender();
    if (!found) {
      result.detail = "no sz on the PATH (Debian package lrzsz)";
      return result;
    }
    program = *found;
  }

  SenderName named(name);
  if (!named.error.empty()) {
    result.detail = named.error;
    return result;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    result.detail = std::string("cannot make a socket for sz: ") + std::strerror(errno);
    return result;
  }
  SenderSocket ours{pair[0]};
  ChildCommand command;
  command.argv = senderArguments(program, name, options.escapeControls);
  command.input = pair[1];
  command.output = pair[1];
  command.errors = options.logFd;
  command.passed = file;
  command.workingDirectory = named.directory;
  Spawned spawned = spawnChild(command);
  close(pair[1]);
  if (spawned.pid < 0) {
    result.detail = spawned.error;
    return result;
  }
  result.senderPid = spawned.pid;

  Relay relay(line, ours.fd, spawned.pid, options.inactivity, options.stopRequested);
  RelayEnd end = relay.run();
  result.bytesToCaller = relay.toCaller;
  result.bytesFromCaller = relay.fromCaller;
  result.receiverStarted = relay.replies.started();
  if (end == RelayEnd::SenderEnded) {
    judgeEnding(relay.waitStatus, relay.replies, static_cast<uint64_t>(info.st_size), result);
  } else if (end == RelayEnd::HungUp) {
    std::optional<int> status = settleAfterHangup(ours.fd, spawned.pid);
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
      // The receiver had the whole file and the caller hung up as sz was saying goodbye.
      judgeEnding(*status, relay.replies, static_cast<uint64_t>(info.st_size), result);
    } else {
      int ended = status ? *status : killAndReap(spawned.pid);
      result.outcome = TransferOutcome::HungUp;
      result.detail = "the line hung up; sz " + describeWaitStatus(ended);
    }
  } else if (end == RelayEnd::Stopped) {
    result.outcome = TransferOutcome::Cancelled;
    result.detail = "the board is going down; sz " + describeWaitStatus(killAndReap(spawned.pid));
    line.write(kZmodemCancel);
  } else {
    result.outcome = TransferOutcome::TimedOut;
    result.detail = "nothing relayed for " + std::to_string(options.inactivity.count()) +
                    " ms; sz " + describeWaitStatus(killAndReap(spawned.pid));
    line.write(kZmodemCancel);
  }
  if (!line.hungUp()) drainLine(line, options.drain);
  return result;
}

}  // namespace quorvex
