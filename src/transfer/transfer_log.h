// The log line each download leaves, for the host to write where its log goes.
#pragma once

#include <string>
#include <string_view>

#include "transfer/zmodem_send.h"

namespace quorvex {

/// One line without its newline: node, handle, file, bytes and result, the text fields
/// quoted so that no control byte reaches the log; a failure's detail at the end.
std::string formatTransferLog(int node, std::string_view handle, std::string_view file,
                              const TransferResult& result);

}  // namespace quorvex
