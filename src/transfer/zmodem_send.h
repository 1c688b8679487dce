// Sending one file to the caller with ZMODEM: lrzsz's sz runs as a child and its bytes are
// relayed over the line, whose transport adds and removes its own framing (telnet doubles
// 255 on the way out and strips IAC sequences on the way in).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "line/line.h"
#include "visit/transfer_log.h"

namespace quorvex {

/// How long a transfer may go without a byte relayed either way before it is ended.
constexpr std::chrono::milliseconds kTransferInactivity = std::chrono::seconds(60);
/// How long the caller's receiver is listened to and ignored after a transfer.
constexpr std::chrono::milliseconds kTransferDrain = std::chrono::seconds(1);

struct ZmodemOptions {
  /// sz -e: escape every control character. Needed unless the line carries all 256 byte
  /// values both ways (telnet BINARY agreed in both directions); a door always sets it.
  bool escapeControls = true;
  std::chrono::milliseconds inactivity = kTransferInactivity;
  std::chrono::milliseconds drain = kTransferDrain;
  /// Where sz's messages go; -1 sends them to /dev/null. The descriptor stays open.
  int logFd = -1;
  /// The sz program; "" finds sz, then lsz, on the PATH (absolute entries only).
  std::string program;
  /// Set by a signal handler when the board goes down: the transfer is cancelled.
  const volatile sig_atomic_t* stopRequested = nullptr;
};

/// What a ZMODEM send adds to the report every sender gives.
struct TransferResult : TransferReport {
  uint64_t bytesToCaller = 0;    // protocol bytes relayed from sz to the line
  uint64_t bytesFromCaller = 0;  // protocol bytes relayed from the line to sz
  pid_t senderPid = -1;          // the sz that ran (reaped by the time this is returned)
  bool receiverStarted = false;  // the caller's receiver answered at all
};

/// The ZMODEM cancel sequence: eight CAN bytes, then eight backspaces to erase them.
inline constexpr std::string_view kZmodemCancel =
    "\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08";

/// Sends the open regular file file under name (its own name in the display folder, which the
/// receiver is given) and returns once sz has been reaped and, unless the line hung up, the
/// receiver's last bytes have been drained for options.drain. sz inherits file as its
/// descriptor 3 and reaches it through a link of our own, name -> /proc/self/fd/3, in a
/// private directory it runs in: it never opens the display folder by name. sz gets
/// descriptors 0 and 1 (one socket to us), 2 (options.logFd) and 3, default signal handling
/// and an empty environment. The caller must not ignore SIGCHLD nor reap children it did not
/// start, or sz's exit status is lost. line is only read and written from the calling thread;
/// a read with a deadline already past must return at once.
TransferResult sendByZmodem(Line& line, int file, const std::string& name,
                            const ZmodemOptions& options);

/// lrzsz's sender as found on the PATH (sz, or lsz as some systems name it).
std::optional<std::string> findZmodemSender();

/// What a sysop is told at start-up when there is no sz to send downloads.
inline constexpr char kNoZmodemSender[] =
    "warning: no sz on the PATH (Debian package lrzsz): callers' downloads over telnet, over SSH "
    "and in doors fail";

}  // namespace quorvex
