/*
 * Serves a caller at a raw-mode terminal, turning the bytes read into whole keys and writing the
 * host's output. Input goes through nextKey, whose leftovers wait in pending, so keys typed ahead
 * answer the next prompt. Output goes through put, which writes everything or throws CallerHangup.
 * A lost terminal or a hangup key therefore unwinds out of whichever prompt or page is waiting.
 */
#include "standin/terminal_caller.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_services.h"
#include "standin/cp437.h"
#include "standin/pager.h"

namespace quorvex {
namespace {

// How long the rest of an escape sequence may take to follow its ESC.
constexpr int kSequenceWaitMs = 50;

/// False for an escape sequence that may still be arriving.
bool sequenceComplete(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  if (bytes[1] == '[') {
    unsigned char last = static_cast<unsigned char>(bytes.back());
    // The length test matters because '[' (0x5B) is itself in the final-byte range. ESC [ A is
    // complete, while ESC [ 5 still waits for its ~.
    return bytes.size() >= 3 && last >= 0x40 && last <= 0x7E;
  }
  if (bytes[1] == 'O') return bytes.size() >= 3;
  return true;
}

/// The terminal's rows and columns; 0 rows when it cannot tell.
winsize terminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  return size;
}

/// The host's own texts hold file names: control bytes in them would steer the terminal.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; an ESC in a name becomes
    // '?'.
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

}  // namespace

void TerminalCaller::put(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(outFd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw CallerHangup{};
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

Key TerminalCaller::nextKey() {
  for (;;) {
    if (!pending.empty()) {
      Key key = takeKey(pending);
      bool mayGrow = pending[0] == '\x1b' && key.bytes.size() == pending.size() &&
                     !sequenceComplete(key.bytes);
      pollfd more{inFd, POLLIN, 0};
      // Only a key that uses up pending can grow. If nothing follows within the wait, a lone ESC
      // is taken as the key; otherwise the read below appends and decoding starts over.
      if (!mayGrow || poll(&more, 1, kSequenceWaitMs) <= 0) {
        lastKey.assign(key.bytes);
        pending.erase(0, lastKey.size());
        Key taken{lastKey};
        if (isHangupKey(taken)) throw CallerHangup{};
        return taken;
      }
    }
    char buffer[256];
    ssize_t got = ::read(inFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw CallerHangup{};
    pending.append(buffer, static_cast<size_t>(got));
  }
}

void TerminalCaller::send(std::string_view bytes) {
  put(cp437 ? std::string(bytes) : cp437TextToUtf8(bytes));
}

void TerminalCaller::showFile(std::string_view content, bool ansi) {
  auto show = [this](std::string_view bytes) {
    put(cp437 ? std::string(bytes) : cp437FileToUtf8(bytes));
  };
  if (ansi) {
    show(content);
    return;
  }
  while (!content.empty()) {
    // Asked again for each screenful, so a resize counts from the next page. 24 rows show 23 of
    // text; 0 or 1 row turns paging off.
    winsize size = terminalSize(inFd);
    // One row stays free for the prompt.
    size_t end =
        size.ws_row >= 2 ? screenfulEnd(content, size.ws_row - 1, size.ws_col) : content.size();
    show(content.substr(0, end));
    content.remove_prefix(end);
    if (content.empty()) return;
    put(kMorePrompt);
    Key key{};
    do {
      key = nextKey();
    } while (key.isSequence() ||
             !(isEnterKey(key) || key.byte() == ' ' || key.byte() == 'q' || key.byte() == 'Q'));
    // Blanks out the prompt so the next screenful starts in column one; sizeof counts the closing
    // NUL, hence the minus one.
    put("\r" + std::string(sizeof kMorePrompt - 1, ' ') + "\r");
    if (key.byte() == 'q' || key.byte() == 'Q') return;
  }
}

std::string TerminalCaller::readLine(int maxLength, int mode) {
  LineEditor editor(maxLength, mode);
  for (;;) {
    Key key = nextKey();
    switch (editor.feed(key)) {
      case LineEditor::Step::Accepted:
        put(key.bytes);
        break;
      case LineEditor::Step::Erased:
        put("\b \b");
        break;
      case LineEditor::Step::Done:
        return editor.text;
      case LineEditor::Step::HungUp:
        throw CallerHangup{};
      case LineEditor::Step::Ignored:
        break;
    }
  }
}

void TerminalCaller::waitForEnter() {
  while (!isEnterKey(nextKey())) {
  }
}

char TerminalCaller::waitForKey(std::string_view keys) {
  for (;;) {
    Key key = nextKey();
    if (key.isSequence()) continue;
    // Zero means the key is not in the set, so the wait goes on.
    if (char chosen = keyInSet(keys, key.byte())) {
      put(std::string_view(&chosen, 1));
      return chosen;
    }
  }
}

void TerminalCaller::notice(std::string_view text, bool hold) {
  put("\r\n" + printable(text));
  if (hold) {
    put("  [Press Enter]");
    waitForEnter();
  }
  put("\r\n");
}

void TerminalCaller::pause(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, as nanoseconds must stay below one second. An
  // interrupted nanosleep stores what is left in rest, so the loop sleeps only the remainder.
  timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace quorvex
