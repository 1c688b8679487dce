// Sending a display file to the caller, whatever carries it: the file comes open and confined
// to the display directory (the stand-in host opened it once), every transfer is logged with
// where the open file lies, a file sent whole is counted, and a caller who hangs up meanwhile
// ends the visit. A sender (ZMODEM, a browser download) only moves the bytes of the open file
// and says how it went.
#pragma once

#include <functional>
#include <string>

#include "caller/line_caller.h"
#include "log/log_text.h"
#include "visit/board_counters.h"
#include "visit/file_sender.h"
#include "visit/transfer_log.h"

namespace quorvex {

/// How a sender's transfer went, and what the caller is told of it when the visit goes on.
struct SenderReport {
  TransferReport transfer;
  std::string notice;
};

/// Moves the bytes of file (open, inside the display directory) to the caller under name, the
/// file's own name in the folder.
using MoveBytes =
    std::function<SenderReport(LineCaller& caller, OpenFile& file, const std::string& name)>;

/// Whom the downloads of one visit go to, and where they are logged and counted.
struct DownloadFlow {
  LineCaller& caller;
  std::string handle;                 // for the log; empty without accounts
  CallerLog log;                      // the caller's node and address before each line
  BoardCounters* counters = nullptr;  // counts each file sent whole; none: not counted
};

/// The module's file sender for the flow's caller, each file's bytes moved by move.
FileSender downloadFlow(DownloadFlow flow, MoveBytes move);

}  // namespace quorvex
