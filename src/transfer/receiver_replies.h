// What the caller's ZMODEM receiver said, as far as the outcome of a transfer needs: sz's
// exit status is the same for a receiver's cancel as for any other failure, and success
// for a file the receiver skipped.
#pragma once

#include <string>
#include <string_view>

namespace quorvex {

/// The run of CAN bytes that aborts a ZMODEM session (ZDLE is CAN, so fewer mean nothing).
constexpr int kCancelRun = 5;

struct ReceiverReplies {
  /// Looks at the next bytes the receiver sent; a sequence may be split across calls.
  void feed(std::string_view bytes);

  bool cancelled = false;  // a run of kCancelRun CAN bytes came
  bool skipped = false;    // a ZSKIP header came: the receiver declined the file
  bool started = false;    // a header came at all: the caller's terminal began receiving

 private:
  int canRun = 0;
  std::string tail;  // the last bytes of the previous call, for a header split across two
};

}  // namespace quorvex
