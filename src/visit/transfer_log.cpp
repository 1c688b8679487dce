/*
 * Turns a finished download's report into one line of text for the log.
 */
#include "visit/transfer_log.h"

#include "visit/trace.h"

namespace quorvex {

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
  // Reached only by a value outside the enumeration; a new outcome needs its own case or it reads
  // as failed.
  return "failed";
}

// Node 2, handle Ann, file A.ZIP and 1200 bytes sent give: download node 2 handle "Ann" file
// "A.ZIP" bytes 1200 result sent.
std::string formatTransferLog(int node, std::string_view handle, std::string_view file,
                              const TransferReport& report) {
  std::string line = "download node " + std::to_string(node) + " handle " + quoteTrace(handle) +
                     " file " + quoteTrace(file) + " bytes " + std::to_string(report.bytes) +
                     " result " + outcomeName(report.outcome);
  if (!report.detail.empty()) line += " (" + report.detail + ")";
  return line;
}

}  // namespace quorvex
