#include "caller/line_caller.h"

#include <algorithm>

#include "caller/cp437.h"
#include "caller/escape_sequence.h"
#include "caller/line_editor.h"
#include "caller/pager.h"
#include "caller/screen_bytes.h"
#include "host/host_services.h"

namespace quorvex {
namespace {

constexpr char kShortMorePrompt[] = "-- More --";
constexpr auto kStopCheck = std::chrono::seconds(1);  // how soon a shutdown is noticed

/// True for a key that is a terminal's answer to a cursor-position request. One that comes
/// too late for colour detection must never reach a prompt.
bool isPositionReportKey(const Key& key) {
  return key.isSequence() && isPositionReport(readEscapeSequence(key.bytes));
}

/// The more prompt that fits on one row of a window columns wide.
std::string_view morePrompt(int columns) {
  std::string_view prompt = kMorePrompt;
  if (static_cast<int>(prompt.size()) >= columns) prompt = kShortMorePrompt;
  if (static_cast<int>(prompt.size()) >= columns) {
    prompt = prompt.substr(0, static_cast<size_t>(std::max(columns - 1, 1)));
  }
  return prompt;
}

/// Where the row an input ended on must be ended before bytes: npos when bytes start a row
/// of their own (CR, LF, a clear or a cursor move before any character), bytes.size() when
/// they hold only colour changes and the question is still open.
size_t rowBreakAt(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && bytes[i] == kEscape) {
    std::string_view sequence = takeKey(bytes.substr(i)).bytes;
    if (sequence.ends_with('H') || sequence.ends_with('J') || sequence.ends_with('f')) {
      return std::string_view::npos;
    }
    i += sequence.size();
  }
  if (i == bytes.size()) return i;
  return bytes[i] == '\r' || bytes[i] == '\n' ? std::string_view::npos : i;
}

/// Q at a More prompt, or Ctrl-C (where it does not hang up): the listing stops.
bool isStopKey(const Key& key) {
  return !key.isSequence() && (key.byte() == 'q' || key.byte() == 'Q' || key.byte() == 3);
}

/// The most of a row kept to draw again after a message: a prompt and a typed line fit.
constexpr size_t kLongestRow = 1024;

/// text as a caller's screen shows it: control bytes as '?', and for a code page 437
/// terminal every byte beyond ASCII too (the sysop writes UTF-8).
std::string forScreen(std::string_view text, bool cp437) {
  std::string shown = controlsAsQuestionMarks(text);
  if (cp437) {
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
  }
  return shown;
}

/// How much of a display file goes out before the caller's keys are looked at again: a
/// whole number of lines past this many bytes.
constexpr size_t kShownBetweenLooks = 1024;

}  // namespace

void LineCaller::hangUp(HangupCause why) {
  cause_ = why;
  throw CallerHangup{};
}

void LineCaller::put(std::string_view bytes) {
  if (rowOpen_ && !bytes.empty()) {
    size_t at = rowBreakAt(bytes);
    if (at != bytes.size()) {
      rowOpen_ = false;
      if (at != std::string_view::npos) {
        std::string broken(bytes.substr(0, at));
        broken += "\r\n";
        broken += bytes.substr(at);
        if (!line_.write(broken)) hangUp(HangupCause::Line);
        followRow(broken);
        return;
      }
    }
  }
  if (!line_.write(bytes)) hangUp(HangupCause::Line);
  followRow(bytes);
}

void LineCaller::followRow(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      row_.clear();
      rowTooLong_ = false;
      ++i;
      continue;
    }
    std::string_view piece = bytes.substr(i, 1);
    if (c == kEscape) {
      piece = takeKey(bytes.substr(i)).bytes;
      // A clear or a cursor move: what came before is no longer this row's to draw again.
      if (piece.ends_with('H') || piece.ends_with('J') || piece.ends_with('f')) {
        row_.clear();
        rowTooLong_ = false;
        i += piece.size();
        continue;
      }
    }
    if (row_.size() + piece.size() > kLongestRow) {
      rowTooLong_ = true;
    } else if (!rowTooLong_) {
      row_ += piece;
    }
    i += piece.size();
  }
}

void LineCaller::showSysopMessages() {
  if (limits_.sysop == nullptr) return;
  std::vector<std::string> texts = limits_.sysop->messages();
  if (texts.empty()) return;
  // A row the caller ended with Enter is theirs no longer: nothing of it is drawn again.
  const bool ended = rowOpen_;
  std::string bytes = row_.empty() && !rowTooLong_ && !ended ? "" : "\r\n";
  for (const std::string& text : texts) bytes += kSysopMessage + forScreen(text, cp437_) + "\r\n";
  if (ended) {
    rowOpen_ = false;
    row_.clear();
  } else if (!rowTooLong_) {
    bytes += row_;
  }
  if (!line_.write(bytes)) hangUp(HangupCause::Line);
}

void LineCaller::say(std::string_view text) {
  // The line may already be going; the run ends either way.
  line_.write("\r\n" + controlsAsQuestionMarks(text) + "\r\n");
  row_.clear();
  rowTooLong_ = false;
}

void LineCaller::checkStop() {
  if (limits_.stopRequested != nullptr && *limits_.stopRequested) {
    say(kGoingDown);
    hangUp(HangupCause::Shutdown);
  }
  if (limits_.sysop != nullptr && limits_.sysop->hangupAsked()) {
    // What the sysop sent before ending the call says why (an account removed, say).
    showSysopMessages();
    say(kSysopEndedCall);
    hangUp(HangupCause::Sysop);
  }
}

void LineCaller::checkStopAndTime() {
  checkStop();
  Clock::time_point now = Clock::now();
  if (now >= stageEndsAt_ && stageEndsAt_ <= limits_.giveUpAt) {
    if (!stageEndText_.empty()) say(stageEndText_);
    hangUp(HangupCause::TimeUp);
  }
  if (now >= limits_.giveUpAt) {
    if (!limits_.timeUpText.empty()) say(limits_.timeUpText);
    hangUp(HangupCause::TimeUp);
  }
}

void LineCaller::beginStage(Deadline endsAt, std::string endText) {
  stageEndsAt_ = endsAt;
  stageEndText_ = std::move(endText);
}

void LineCaller::endStage() {
  stageEndsAt_ = Deadline::max();
  stageEndText_.clear();
}

void LineCaller::typeAhead(std::string_view bytes) {
  // Keys from before the visit come before any already read.
  std::string later(pending_.unread());
  pending_ = TypeAhead{};
  pending_.add(bytes);
  pending_.add(later);
}

Deadline LineCaller::idleDeadline() const {
  if (limits_.idleLimit.count() <= 0) return Deadline::max();
  return lastActivity_ + limits_.idleLimit * (idleWarned_ ? 2 : 1);
}

void LineCaller::checkLimits() {
  checkStopAndTime();
  Clock::time_point now = Clock::now();
  if (!timeWarned_ && now >= limits_.warnAt) {
    if (!limits_.warningText.empty()) say(limits_.warningText);
    timeWarned_ = true;
  }
  if (now < idleDeadline()) return;
  if (idleWarned_) {
    say(kIdleDisconnect);
    hangUp(HangupCause::Idle);
  }
  say(kIdleWarning);
  idleWarned_ = true;
}

void LineCaller::awaitBytes() {
  for (;;) {
    // Before reading: a caller who keeps typing must not outlast the time.
    checkLimits();
    showSysopMessages();
    Deadline wake = std::min({Clock::now() + kStopCheck, endsAt(), idleDeadline()});
    if (!timeWarned_) wake = std::min(wake, limits_.warnAt);
    ReadStatus status = pending_.read(line_, wake);
    if (status == ReadStatus::Closed) hangUp(HangupCause::Line);
    if (status == ReadStatus::Data) {
      lastActivity_ = Clock::now();
      idleWarned_ = false;
      if (limits_.sysop != nullptr) limits_.sysop->keyed();
      return;
    }
  }
}

bool LineCaller::dropNoise() {
  if (pending_.empty()) return false;
  unsigned char c = static_cast<unsigned char>(pending_.unread()[0]);
  if (afterCr_) {
    afterCr_ = false;
    if (c == '\n' || c == '\0') {
      pending_.take(1);
      return true;
    }
  }
  if (inLongSequence_) {
    CsiByte kind = csiByte(c);
    if (kind != CsiByte::Other) {
      pending_.take(1);
      inLongSequence_ = kind != CsiByte::Final;
      return true;
    }
    inLongSequence_ = false;
  }
  return false;
}

Key LineCaller::nextKey() {
  for (;;) {
    // Between keys too: a caller whose keys never run out must still meet every limit.
    checkLimits();
    if (dropNoise()) continue;
    if (pending_.empty()) {
      awaitBytes();
      continue;
    }
    std::string_view unread = pending_.unread();
    if (unread[0] == kEscape) {
      EscapeSequence sequence = readEscapeSequence(unread);
      if (sequence.length >= kLongestSequence) {
        // The rest of it, however it arrives, is dropped as it comes.
        inLongSequence_ =
            sequence.end != SequenceEnd::Complete || sequence.length > kLongestSequence;
        pending_.take(kLongestSequence);
        continue;
      }
      if (sequence.end == SequenceEnd::Unfinished) {
        ReadStatus status = pending_.read(line_, Clock::now() + line_.sequenceTail());
        if (status == ReadStatus::Closed) hangUp(HangupCause::Line);
        if (status == ReadStatus::Data) continue;
      }
    }
    lastKey_.assign(takeKey(unread).bytes);
    pending_.take(lastKey_.size());
    Key taken{lastKey_};
    if (isPositionReportKey(taken)) continue;
    afterCr_ = !taken.isSequence() && taken.byte() == '\r';
    if (limits_.controlKeysHangUp && isHangupKey(taken)) hangUp(HangupCause::Line);
    return taken;
  }
}

void LineCaller::send(std::string_view bytes) {
  put(cp437_ ? std::string(bytes) : cp437TextToUtf8(bytes));
}

void LineCaller::showFile(std::string_view content, bool ansi) {
  if (ansi) {
    showUnlessStopped(content, true);
    return;
  }
  while (!content.empty()) {
    WindowSize size = line_.windowSize();
    // One row stays free for the prompt.
    size_t end = screenfulEnd(content, size.rows - 1, size.columns);
    if (!showUnlessStopped(content.substr(0, end), false)) return;
    content.remove_prefix(end);
    if (content.empty()) return;
    std::string_view prompt = morePrompt(size.columns);
    put(prompt);
    Key key{};
    do {
      key = nextKey();
    } while (key.isSequence() || !(isEnterKey(key) || key.byte() == ' ' || isStopKey(key)));
    put("\r" + std::string(prompt.size(), ' ') + "\r");
    if (isStopKey(key)) return;
  }
}

std::string LineCaller::readLine(int maxLength, int mode) {
  return editLine(maxLength, mode, false);
}

std::string LineCaller::readSecret(int maxLength) {
  return editLine(maxLength, kLineAnyText, true);
}

std::string LineCaller::editLine(int maxLength, int mode, bool masked) {
  LineEditor editor(maxLength, mode);
  // A client that echoes for itself would show a secret as typed: such a caller sees
  // nothing from us either way, and the secret is still never sent back.
  bool echo = line_.hostEchoes();
  for (;;) {
    Key key = nextKey();
    switch (editor.feed(key)) {
      case LineEditor::Step::Accepted:
        if (echo) put(masked ? std::string_view("*") : key.bytes);
        break;
      case LineEditor::Step::Erased:
        if (echo) put("\b \b");
        break;
      case LineEditor::Step::Done:
        rowOpen_ = echo;
        return editor.text;
      case LineEditor::Step::HungUp:
        if (limits_.controlKeysHangUp) hangUp(HangupCause::Line);
        break;  // a network caller's Ctrl-C or Ctrl-D at a prompt
      case LineEditor::Step::Ignored:
        break;
    }
  }
}

void LineCaller::waitForEnter() {
  while (!isEnterKey(nextKey())) {
  }
  rowOpen_ = line_.hostEchoes();
}

char LineCaller::waitForKey(std::string_view keys) {
  for (;;) {
    Key key = nextKey();
    if (key.isSequence()) continue;
    if (char chosen = keyInSet(keys, key.byte())) {
      if (line_.hostEchoes()) {
        put(std::string_view(&chosen, 1));
        rowOpen_ = true;
      }
      return chosen;
    }
  }
}

void LineCaller::notice(std::string_view text, bool hold) {
  put("\r\n" + controlsAsQuestionMarks(text));
  if (hold) {
    put("  [Press Enter]");
    waitForEnter();
  }
  rowOpen_ = false;
  put("\r\n");
}

void LineCaller::pause(int32_t milliseconds) {
  // Waiting on the line, so a caller who hangs up during the pause ends the run at once.
  Deadline end = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  for (;;) {
    checkStopAndTime();
    if (Clock::now() >= end) return;
    // What the caller types meanwhile is kept as far as type-ahead goes, the rest dropped.
    if (pending_.read(line_, std::min(end, endsAt())) == ReadStatus::Closed) {
      hangUp(HangupCause::Line);
    }
  }
}

bool LineCaller::stopPressed() {
  if (limits_.controlKeysHangUp) return false;  // Ctrl-C hangs up at the next read instead
  // A line already gone is found by the next real read.
  pending_.read(line_, Clock::now());
  size_t at = pending_.unread().rfind('\x03');
  if (at == std::string_view::npos) return false;
  pending_.take(at + 1);
  return true;
}

bool LineCaller::showUnlessStopped(std::string_view bytes, bool ansi) {
  while (!bytes.empty()) {
    size_t end = bytes.find('\n', std::min(kShownBetweenLooks, bytes.size() - 1));
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view part = bytes.substr(0, end);
    put(cp437_ ? std::string(part) : cp437FileToUtf8(part));
    bytes.remove_prefix(end);
    if (!bytes.empty() && stopPressed()) {
      put(ansi ? "\x1b[0m\r\n" : "\r\n");  // a colour file cut short leaves its colour on
      return false;
    }
  }
  return true;
}

bool LineCaller::keyBefore(Deadline until) {
  for (;;) {
    while (dropNoise()) {
    }
    if (!pending_.empty()) {
      // A late answer to the colour question is no key: nextKey would wait past it.
      std::string_view unread = pending_.unread();
      if (unread[0] != kEscape) return true;
      EscapeSequence sequence = readEscapeSequence(unread);
      if (!isPositionReport(sequence)) return true;
      pending_.take(sequence.length);
      continue;
    }
    checkStopAndTime();
    Deadline now = Clock::now();
    if (now >= until) return false;
    if (pending_.read(line_, std::min({until, endsAt(), now + kStopCheck})) == ReadStatus::Closed) {
      hangUp(HangupCause::Line);
    }
  }
}

char LineCaller::askKey(std::string_view keys, char fallback) {
  for (;;) {
    Key key = nextKey();
    if (key.isSequence()) continue;
    char chosen = isEnterKey(key) ? fallback : keyInSet(keys, key.byte());
    if (chosen == 0) continue;
    if (line_.hostEchoes()) {
      put(std::string_view(&chosen, 1));
      rowOpen_ = true;
    }
    if (!isEnterKey(key)) {
      // A client in line mode sends the key and its Enter in one piece; that Enter belongs
      // to this question, never to the next one. An Enter typed after it is an answer.
      std::string_view unread = pending_.unread();
      if (!unread.empty() && (unread[0] == '\r' || unread[0] == '\n')) {
        afterCr_ = unread[0] == '\r';
        pending_.take(1);
      }
    }
    return chosen;
  }
}

}  // namespace quorvex
