// Menu function 32 for a caller on a network line or in a door: the file goes by ZMODEM
// over the caller's own line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "line/line.h"
#include "transfer/zmodem_send.h"
#include "visit/download_flow.h"

namespace quorvex {

struct ZmodemSending {
  Line& line;
  bool escapeControls = true;  // sz -e, unless BINARY was agreed both ways
  /// A transfer with nothing moving for this long is given up.
  std::chrono::milliseconds inactivity = kTransferInactivity;
  /// How long the receiver is listened to after the transfer.
  std::chrono::milliseconds drain = kTransferDrain;
};

/// Told before the transfer, on two rows: what is sent, and what the caller does to receive
/// or cancel it.
std::string zmodemNotice(const std::string& name, uint64_t size);
/// Told when the sender gave up on a receiver that never answered.
inline constexpr char kReceiverNeverStarted[] =
    "Your terminal did not start the ZMODEM download, so nothing was sent.";

/// The download flow with ZMODEM as its sender.
FileSender zmodemFileSender(DownloadFlow flow, ZmodemSending sending);

}  // namespace quorvex
