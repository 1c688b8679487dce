/*
 * Carries requests to start a process, with open descriptors attached, over a socket link, and
 * brings back a process id as decimal text. sendStartRequest and receiveStartRequest are two ends
 * of one byte layout and must change together, as must sendStarted and awaitStarted. Each message
 * is one send and one receive, so the link has to keep message boundaries. Descriptors that
 * receiveStartRequest returns are the caller's to close; those of a refused request are closed
 * before it returns.
 */
#include "node/starter_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace quorvex {
namespace {

/// The most descriptors and bytes one request may carry: far beyond any real one.
constexpr size_t kMostDescriptors = 8;
constexpr size_t kLongestRequest = 4096;
constexpr size_t kLongestAnswer = 32;

/// Room for the descriptors of one request, aligned as the control messages need it.
struct ControlSpace {
  alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
};

/// A message header for message's bytes and controlLength bytes of control.
msghdr headerFor(iovec& part, std::string& message, ControlSpace& control, size_t controlLength) {
  // The header points into part, message and control, so these must stay alive and unmoved until
  // the socket call is done.
  part = {message.data(), message.size()};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.bytes;
  header.msg_controllen = controlLength;
  return header;
}

// Closes the first of each pair; the second is just the number it is meant for.
void closeAll(const std::vector<std::pair<int, int>>& descriptors) {
  for (const auto& [fd, number] : descriptors) close(fd);
}

}  // namespace

bool sendStartRequest(int link, const StartRequest& request) {
  if (request.descriptors.empty() || request.descriptors.size() > kMostDescriptors) return false;
  // The count of descriptors, the number each goes to, then each word ended by a NUL.
  std::string message(1, static_cast<char>(request.descriptors.size()));
  // Each number travels as one byte, so it must lie from 0 to 255. Two descriptors for 3 and 5
  // with the word ssh make seven bytes: 2, 3, 5, s, s, h, NUL.
  for (const auto& [fd, number] : request.descriptors) message += static_cast<char>(number);
  for (const std::string& word : request.words) {
    // A NUL inside a word would make the receiver split it in two.
    if (word.find('\0') != std::string::npos) return false;
    message += word;
    message += '\0';
  }
  if (message.size() > kLongestRequest) return false;

  ControlSpace control;
  iovec part;
  msghdr header =
      headerFor(part, message, control, CMSG_SPACE(sizeof(int) * request.descriptors.size()));
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counts; the receiver works out the
  // number of descriptors from this length.
  rights->cmsg_len = CMSG_LEN(sizeof(int) * request.descriptors.size());
  int* fds = reinterpret_cast<int*>(CMSG_DATA(rights));
  for (size_t i = 0; i < request.descriptors.size(); ++i) fds[i] = request.descriptors[i].first;
  for (;;) {
    ssize_t sent = sendmsg(link, &header, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(message.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

std::optional<StartRequest> receiveStartRequest(int link) {
  std::string message(kLongestRequest + 1, '\0');
  ControlSpace control;
  iovec part;
  msghdr header = headerFor(part, message, control, sizeof(control.bytes));
  ssize_t got;
  do {
    // The received descriptors are close-on-exec from the moment they arrive, with no gap in which
    // a started program could inherit them.
    got = recvmsg(link, &header, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  message.resize(static_cast<size_t>(got));

  StartRequest request;
  std::vector<int> fds;
  for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr; part = CMSG_NXTHDR(&header, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    // Taking off the header leaves the descriptors' bytes: 8 bytes with a 4-byte int are two of
    // them.
    size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const int* received = reinterpret_cast<const int*>(CMSG_DATA(part));
    fds.insert(fds.end(), received, received + count);
  }
  size_t count = message.empty() ? 0 : static_cast<unsigned char>(message[0]);
  // Nothing may be cut off, the count must match the descriptors that came, each must have its
  // number, and any words must end with a NUL.
  bool whole = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 && count == fds.size() &&
               count > 0 && message.size() >= 1 + count &&
               (message.size() == 1 + count || message.back() == '\0');
  // Descriptors of a broken request are gathered too, with -1 for their number, because they are
  // already open here and closeAll must reach them.
  for (size_t i = 0; i < fds.size(); ++i) {
    int number = whole ? static_cast<unsigned char>(message[1 + i]) : -1;
    request.descriptors.emplace_back(fds[i], number);
  }
  if (!whole) {
    closeAll(request.descriptors);
    return std::nullopt;
  }
  // The check above put a NUL at the end, so find succeeds for each word; an empty word is kept as
  // an empty string.
  for (size_t start = 1 + count; start < message.size();) {
    size_t end = message.find('\0', start);
    request.words.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  return request;
}

bool sendStarted(int link, pid_t pid) {
  std::string answer = std::to_string(pid);
  for (;;) {
    ssize_t sent = send(link, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(answer.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

// Gives nothing on timeout, a closed link or a malformed answer. An answer of -1 is passed on as a
// value, so callers must tell it from a real process id.
std::optional<pid_t> awaitStarted(int link, Deadline deadline) {
  pollfd wait{link, POLLIN, 0};
  for (;;) {
    int ready = poll(&wait, 1, pollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    break;
  }
  char answer[kLongestAnswer + 1];
  ssize_t got;
  do {
    // MSG_DONTWAIT keeps the read from blocking past the deadline if nothing is there after all.
    got = recv(link, answer, sizeof(answer), MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got <= 0 || static_cast<size_t>(got) > kLongestAnswer) return std::nullopt;
  pid_t pid = 0;
  auto [end, error] = std::from_chars(answer, answer + got, pid);
  if (error != std::errc() || end != answer + got || pid == 0 || pid < -1) return std::nullopt;
  return pid;
}

}  // namespace quorvex
