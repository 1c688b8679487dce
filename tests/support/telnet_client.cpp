/*
 * Speaks the client's side of telnet over a connected socket. pump does the reading: received
 * bytes go to wire and then one by one through take, a state machine that puts plain bytes in data
 * and passes option commands to negotiate and finished subnegotiations to subnegotiation. Their
 * answers leave through sendRaw during that same read, so options are answered only while pump
 * runs, directly or inside waitFor or waitForClose.
 */
#include "support/telnet_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quorvex::testing {

using namespace telnet;
using Clock = std::chrono::steady_clock;

bool TelnetClient::sendRaw(std::string_view bytes) {
  // send may take only part of the bytes, so the rest is offered again until none are left.
  while (!bytes.empty() && fd >= 0) {
    ssize_t put = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return fd >= 0;
}

bool TelnetClient::sendKeys(std::string_view keys) {
  std::string framed;
  for (char key : keys) {
    framed.push_back(key);
    if (static_cast<unsigned char>(key) == kIac) framed.push_back(key);
  }
  return sendRaw(framed);
}

bool TelnetClient::sendWindowSize(int columns, int rows) {
  std::string message{char(kIac), char(kSb), char(kNaws)};
  // Each size goes as two bytes, high one first: 80 by 24 becomes 0 80 0 24, and 255 columns
  // become 0 255 255 because of the doubling.
  for (int value : {columns >> 8, columns & 0xff, rows >> 8, rows & 0xff}) {
    message.push_back(static_cast<char>(value));
    if (value == kIac) message.push_back(static_cast<char>(value));
  }
  message += {char(kIac), char(kSe)};
  return sendRaw(message);
}

bool TelnetClient::pump(std::chrono::milliseconds bound) {
  auto until = Clock::now() + bound;
  while (!closed && fd >= 0) {
    // Rounding up keeps a remaining fraction of a millisecond from becoming a poll that does not
    // wait. With no time left, poll still looks once for bytes already there.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      closed = true;
      break;
    }
    wire.append(buffer, static_cast<size_t>(got));
    for (ssize_t i = 0; i < got; ++i) take(static_cast<unsigned char>(buffer[i]));
    // One successful read is enough, so waitFor can search data before waiting again.
    break;
  }
  return !closed && fd >= 0;
}

bool TelnetClient::waitFor(std::string_view text, std::chrono::milliseconds bound) {
  auto until = Clock::now() + bound;
  for (;;) {
    size_t at = data.find(text, matched);
    if (at != std::string::npos) {
      matched = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left <= std::chrono::milliseconds::zero() || !pump(left)) return false;
  }
}

bool TelnetClient::waitForClose(std::chrono::milliseconds bound) {
  auto until = Clock::now() + bound;
  while (!closed) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    pump(left);
  }
  return true;
}

// Resetting fd makes a second call, such as the destructor's, do nothing, and makes sendRaw and
// pump return false. closed is left alone because it records only the board's side.
void TelnetClient::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void TelnetClient::take(unsigned char byte) {
  // state, verb and sb outlive the call, so a command split between two reads resumes where it
  // stopped.
  switch (state) {
    case State::Data:
      if (byte == kIac) {
        state = State::Iac;
      } else {
        data.push_back(static_cast<char>(byte));
      }
      break;
    case State::Iac:
      if (byte == kIac) {
        data.push_back(static_cast<char>(byte));
        state = State::Data;
      } else if (byte >= kWill) {
        // 255 was handled above, so this branch takes exactly 251 to 254, the four verbs followed
        // by an option byte.
        verb = byte;
        state = State::Verb;
      } else if (byte == kSb) {
        sb.clear();
        state = State::Sb;
      } else {
        state = State::Data;  // NOP, GA and the like
      }
      break;
    case State::Verb:
      // Recorded before any answer, so heard also works for a silent or refusing client. WILL ECHO
      // is stored as 251 * 256 + 1 = 64257.
      commands.insert(verb << 8 | byte);
      negotiate(verb, byte);
      state = State::Data;
      break;
    case State::Sb:
      if (byte == kIac) {
        state = State::SbIac;
      } else {
        sb.push_back(static_cast<char>(byte));
      }
      break;
    case State::SbIac:
      if (byte == kSe) {
        subnegotiation();
        state = State::Data;
      } else {
        // A doubled 255 inside a subnegotiation leaves a single one in sb.
        sb.push_back(static_cast<char>(byte));
        state = State::Sb;
      }
      break;
  }
}

void TelnetClient::negotiate(unsigned char verb, unsigned char option) {
  if (script.silent) return;
  bool agree = script.refuse.count(option) == 0;
  auto answer = [&](unsigned char reply) {
    sendRaw(std::string{char(kIac), char(reply), char(option)});
  };
  // Answers only change state, as RFC 1143 asks, so the two ends never loop.
  if (verb == kDo && !usOn[option]) {
    answer(agree ? kWill : kWont);
    // A refusal leaves this false, so a repeated DO gets another WONT, while a DO for an option
    // already on gets no reply.
    usOn[option] = agree;
    if (agree && option == kNaws && script.columns > 0) sendWindowSize(script.columns, script.rows);
  } else if (verb == kDont && usOn[option]) {
    usOn[option] = false;
    answer(kWont);
  } else if (verb == kWill && !himOn[option]) {
    answer(agree ? kDo : kDont);
    himOn[option] = agree;
  } else if (verb == kWont && himOn[option]) {
    himOn[option] = false;
    answer(kDont);
  }
}

void TelnetClient::subnegotiation() {
  if (script.silent || sb.size() < 2) return;
  // The terminal type is given only after a DO for it was agreed to.
  if (static_cast<unsigned char>(sb[0]) == kTtype && sb[1] == 1 && usOn[kTtype]) {
    std::string reply{char(kIac), char(kSb), char(kTtype), 0};
    reply += script.terminalType;
    reply += {char(kIac), char(kSe)};
    sendRaw(reply);
  }
}

}  // namespace quorvex::testing
