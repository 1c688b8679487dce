/*
 * Builds one download's log line by joining labelled fields in a fixed order; it writes nothing
 * itself.
 */
#include "transfer/transfer_log.h"

#include "visit/trace.h"

namespace quorvex {

std::string formatTransferLog(int node, std::string_view handle, std::string_view file,
                              const TransferResult& result) {
  std::string line = "download node " + std::to_string(node) + " handle " + quoteTrace(handle) +
                     " file " + quoteTrace(file) + " bytes " + std::to_string(result.bytes) +
                     " result " + outcomeName(result.outcome);
  // With an empty detail the line ends at the outcome name, without parentheses.
  if (!result.detail.empty()) line += " (" + result.detail + ")";
  return line;
}

}  // namespace quorvex
