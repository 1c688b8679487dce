// How one download went, whatever carried it, and the log line it leaves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log/log_text.h"

namespace quorvex {

enum class TransferOutcome {
  Sent,       // the receiver has the file
  Cancelled,  // the receiver cancelled or declined it, or the board went down meanwhile
  Failed,     // the sender could not start or ended with an error the receiver did not cause
  HungUp,     // the line went away
  TimedOut,   // nothing moved for the inactivity bound; the transfer was ended
};

/// "sent", "cancelled", "failed", "hung up", "timed out".
const char* outcomeName(TransferOutcome outcome);

/// What every sender says of a transfer: the log and the board's count need no more.
struct TransferReport {
  TransferOutcome outcome = TransferOutcome::Failed;
  uint64_t bytes = 0;  // the file's size when Sent, else 0
  std::string detail;  // for the log: how the sender ended, or why it never started
};

/// The words of a download's log line: handle and file quoted, bytes and result; a failure's
/// detail at the end.
LogText formatTransferLog(std::string_view handle, std::string_view file,
                          const TransferReport& report);

}  // namespace quorvex
