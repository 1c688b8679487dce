// The listener's signals as bytes on a pipe, so its poll loop wakes for them: SIGCHLD (a
// child ended), SIGTERM and SIGINT (stop), SIGHUP (reopen the board's files).
#pragma once

namespace quorvex {

/// Makes the pipe (ends[0] to watch, ends[1] for the handlers) and sends the four signals to
/// it; false, with errno, when no pipe could be made.
bool makeSignalPipe(int ends[2]);
/// True once SIGTERM or SIGINT has come.
bool stopRequested();
/// True when SIGHUP has come since the last call.
bool takeHangupRequest();
/// Reads what the handlers wrote, so the pipe wakes the next poll only for a new signal.
void drainSignalPipe(int readEnd);

}  // namespace quorvex
