// Downloads in a door: the file goes to the caller by ZMODEM over the caller's own line.
#pragma once

#include <cstdio>
#include <string>

#include "standin/call.h"
#include "standin/line_caller.h"
#include "transfer/zmodem_send.h"

namespace quorvex {

/// A sender for files of displayDirectory to caller by ZMODEM, always with sz -e: a door
/// cannot know whether the board agreed telnet BINARY. Each download leaves a log line on
/// log; the caller's idle time starts afresh after it.
FileSender zmodemSender(LineCaller& caller, const std::string& displayDirectory, int node,
                        FILE* log);

/// What the caller is told of a download of fileName that ended with outcome.
std::string downloadNotice(const std::string& fileName, TransferOutcome outcome);

}  // namespace quorvex
