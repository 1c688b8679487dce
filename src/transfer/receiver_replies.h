// What the caller's ZMODEM receiver said, as far as the outcome of a transfer needs: sz's
// exit status is the same for a receiver's cancel as for any other failure, and success
// for a file the receiver skipped.
#pragma once

#include <string>
#include <string_view>

namespace quorvex {

/// The run of CAN bytes that aborts a ZMODEM session (ZDLE is CAN, so fewer mean nothing).
constexpr int kCancelRun = 5;

class ReceiverReplies {
 public:
  /// Looks at the next bytes the receiver sent; a sequence may be split across calls.
  void feed(std::string_view bytes);

  /// True once a run of kCancelRun CAN bytes came.
  bool cancelled() const { return cancelled_; }
  /// True once a ZSKIP header came: the receiver declined the file.
  bool skipped() const { return skipped_; }
  /// True once a header came at all: the caller's terminal began receiving.
  bool started() const { return started_; }

 private:
  bool cancelled_ = false;
  bool skipped_ = false;
  bool started_ = false;
  int canRun_ = 0;
  std::string tail_;  // the last bytes of the previous call, for a header split across two
};

}  // namespace quorvex
