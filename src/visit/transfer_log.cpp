/*
 * Builds the words logged for one finished download from its report, taking the outcome's wording
 * from a fixed mapping.
 */
#include "visit/transfer_log.h"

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
  // Reached only by a value outside the enumerators; without a default case above, compilers can
  // warn when a new outcome has no words.
  return "failed";
}

LogText formatTransferLog(std::string_view handle, std::string_view file,
                          const TransferReport& report) {
  LogText line = "download handle " + callerText(handle) + " file " + callerText(file) + " bytes " +
                 boardText(static_cast<long long>(report.bytes)) + " result " +
                 boardText(outcomeName(report.outcome));
  // Depends on detail alone, not on the outcome.
  if (!report.detail.empty()) line += " (" + boardText(report.detail) + ")";
  return line;
}

}  // namespace quorvex
