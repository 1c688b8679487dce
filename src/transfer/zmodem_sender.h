// Menu function 32 for a caller on a network line or in a door: the file goes by ZMODEM
// over the caller's own line.
#pragma once

#include <functional>
#include <string>

#include "caller/line_caller.h"
#include "transfer/zmodem_send.h"
#include "visit/file_sender.h"

namespace quorvex {

struct ZmodemSending {
  Line& line;
  LineCaller& caller;
  std::string displayDirectory;
  bool escapeControls = true;  // sz -e, unless BINARY was agreed both ways
  int node = 0;
  std::string handle;  // for the log; empty without accounts
  std::function<void(const std::string&)> log;
  /// A transfer with nothing moving for this long is given up.
  std::chrono::milliseconds inactivity = kTransferInactivity;
};

/// Told before the transfer, on two rows: what is sent, and what the caller does to receive
/// or cancel it.
std::string zmodemNotice(const std::string& name, uint64_t size);
/// Told when the sender gave up on a receiver that never answered.
inline constexpr char kReceiverNeverStarted[] =
    "Your terminal did not start the ZMODEM download, so nothing was sent.";

/// A sender that confines the file to the display directory, sends it with sz and tells
/// the caller how it went; a caller who hangs up meanwhile ends the visit.
FileSender zmodemFileSender(ZmodemSending sending);

}  // namespace quorvex
