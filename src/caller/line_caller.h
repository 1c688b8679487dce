// The caller at the far end of a line, whatever carries it: keys read one at a time, the
// screen drawn in code page 437 or UTF-8, long plain files paged to the window.
#pragma once

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "caller/caller.h"
#include "caller/key_decoder.h"
#include "caller/sysop_link.h"
#include "line/line.h"
#include "line/type_ahead.h"

namespace quorvex {

/// Why a caller's run ended early, beyond the line simply dropping.
enum class HangupCause { None, Line, Idle, Shutdown, TimeUp, Sysop };

/// Told once when the idle time has passed without a key, and again on disconnecting.
inline constexpr char kIdleWarning[] = "Are you still there? Press a key.";
inline constexpr char kIdleDisconnect[] = "No key for too long: disconnecting. Please call again.";
inline constexpr char kGoingDown[] = "The board is going down now.";
/// Told a door's caller a minute before the time the board gave runs out, and when it has.
inline constexpr char kTimeWarning[] = "One minute of your time is left.";
inline constexpr char kTimeUp[] = "Your time is up. Back to the board.";
inline constexpr std::chrono::minutes kTimeWarningLead{1};

/// The longest escape sequence taken from a caller; the rest of a longer one is dropped.
inline constexpr size_t kLongestSequence = 32;

/// What a caller on a line is held to for the whole call, fixed when the caller is built.
struct CallerLimits {
  /// Ctrl-C and Ctrl-D hang up, as at the board's own terminal. On a network line they do
  /// not: Ctrl-C stops a listing, otherwise both are ignored.
  bool controlKeysHangUp = true;
  /// No key for this long warns the caller, as long again disconnects; zero: no limit.
  std::chrono::milliseconds idleLimit{0};
  /// Set by a signal handler when the board shuts down; looked at while waiting for keys.
  const volatile sig_atomic_t* stopRequested = nullptr;
  /// The visit's time: waiting for keys past this ends the run (TimeUp), after telling the
  /// caller timeUpText.
  Deadline giveUpAt = Deadline::max();
  std::string timeUpText{};
  /// Waiting for keys at or past this tells the caller warningText, once.
  Deadline warnAt = Deadline::max();
  std::string warningText{};
  /// The sysop's reach into this call (a node's); none at the board's own terminal.
  SysopLink* sysop = nullptr;
};

class LineCaller : public Caller {
 public:
  /// With cp437, bytes go out unchanged; otherwise code page 437 is written as UTF-8.
  LineCaller(Line& line, bool cp437, CallerLimits limits = {})
      : line_(line), cp437_(cp437), limits_(std::move(limits)) {}

  void send(std::string_view bytes) override;
  void showFile(std::string_view content, bool ansi) override;
  std::string readLine(int maxLength, int mode) override;
  /// Reads a secret (a password): each character echoed as '*', never as itself.
  std::string readSecret(int maxLength);
  void waitForEnter() override;
  char waitForKey(std::string_view keys) override;
  void notice(std::string_view text, bool hold) override;
  void pause(int32_t milliseconds) override;

  /// The next keypress, an escape sequence whole; throws CallerHangup when the line is gone,
  /// the caller idles out, the board goes down or, where controlKeysHangUp, the caller
  /// presses Ctrl-C or Ctrl-D.
  Key nextKey();
  /// A one-key question of the host's own: one of keys, or Enter for fallback; an Enter
  /// that came in one piece with the key (a client in line mode) is taken with it.
  char askKey(std::string_view keys, char fallback);
  /// Waits until the caller has typed something or until passes; true when a key waits.
  bool keyBefore(Deadline until);
  /// Writes bytes as they are, ending the row first after an input; throws CallerHangup
  /// when the line is gone.
  void put(std::string_view bytes);
  /// Writes a text of the host's own on a row of its own.
  void say(std::string_view text);
  /// Keys the caller typed before the visit began, taken first.
  void typeAhead(std::string_view bytes);
  /// Ends the run (Shutdown) when the board is going down, telling the caller; for work that
  /// waits on something else than keys, such as a transfer.
  void checkStop();
  /// Starts the idle time afresh (after a transfer, which it does not count).
  void resetIdle() { lastActivity_ = Clock::now(), idleWarned_ = false; }
  /// Begins a stage before the visit with a time of its own (the login), apart from the
  /// visit's: waiting for keys past endsAt ends the run (TimeUp) too, after telling endText.
  void beginStage(Deadline endsAt, std::string endText);
  /// Ends the stage: only the visit's time is left.
  void endStage();
  /// Changes the character set the caller's screen is written in (their account's choice).
  void useCp437(bool cp437) { cp437_ = cp437; }
  /// When waiting for keys ends the run at the latest: the visit's time or the stage's.
  Deadline endsAt() const { return std::min(limits_.giveUpAt, stageEndsAt_); }
  /// Why the run ended; None while it goes on.
  HangupCause cause() const { return cause_; }
  /// The board's shutdown flag, for work that waits on something else than keys; may be null.
  const volatile sig_atomic_t* stopRequested() const { return limits_.stopRequested; }
  /// The line the caller is on.
  Line& line() { return line_; }

 private:
  [[noreturn]] void hangUp(HangupCause why);
  /// Reads more bytes into pending, minding the idle limit, the time left and the shutdown flag.
  void awaitBytes();
  /// Ends the run when the board goes down or the time is up.
  void checkStopAndTime();
  /// Between keys and before each wait: the shutdown flag, the time left and its warning,
  /// the idle limit; ends the run when one of them says so.
  void checkLimits();
  /// When the idle limit next acts (a warning, then the disconnect); max without a limit.
  Deadline idleDeadline() const;
  /// Reads a line, each accepted key echoed as itself or, when masked, as '*'.
  std::string editLine(int maxLength, int mode, bool masked);
  /// Drops the NUL or LF after a CR and what is left of an over-long sequence; true when
  /// a byte was dropped.
  bool dropNoise();
  /// True when the caller pressed Ctrl-C while output was going out (keys before it are
  /// dropped with it); never waits.
  bool stopPressed();
  /// Shows a display file's bytes (escape sequences in them when ansi), stopping early at a
  /// Ctrl-C; false then.
  bool showUnlessStopped(std::string_view bytes, bool ansi);
  /// Follows what bytes leave on the caller's row, so that it can be drawn again.
  void followRow(std::string_view bytes);
  /// Shows the sysop's messages waiting, each on a row of its own, then the caller's row
  /// again as it stood (their prompt and what they had typed).
  void showSysopMessages();

  Line& line_;
  bool cp437_;
  CallerLimits limits_;
  HangupCause cause_ = HangupCause::None;
  Deadline stageEndsAt_ =
      Deadline::max();  // the stage's time (the login's), apart from the visit's
  std::string stageEndText_;
  TypeAhead pending_;            // bytes read but not yet taken as keys
  std::string lastKey_;          // the bytes of the key nextKey returned
  bool afterCr_ = false;         // the last key was a CR: an LF or NUL next is its tail
  bool inLongSequence_ = false;  // dropping the rest of an over-long escape sequence
  bool rowOpen_ = false;         // an input ended on the caller's row
  bool idleWarned_ = false;
  bool timeWarned_ = false;
  Deadline lastActivity_ = Clock::now();
  std::string row_;          // what is on the caller's row since it began, as sent
  bool rowTooLong_ = false;  // more than a prompt's worth: not drawn again
};

}  // namespace quorvex
