#include "transfer/zmodem_sender.h"

#include "caller/screen_bytes.h"
#include "host/file_system.h"

namespace quorvex {
namespace {

/// What the caller is told once sz has ended (a hangup ends the visit instead).
std::string outcomeNotice(const TransferResult& result) {
  switch (result.outcome) {
    case TransferOutcome::Sent:
      return "Download complete: " + std::to_string(result.bytes) + " bytes.";
    case TransferOutcome::Cancelled:
      return "Download cancelled.";
    case TransferOutcome::HungUp:
    case TransferOutcome::Failed:
    case TransferOutcome::TimedOut:
      break;
  }
  if (!result.receiverStarted && result.senderPid > 0) return kReceiverNeverStarted;
  return "Download failed.";
}

/// Moves a file with sz, telling the caller before it starts and how it went.
MoveBytes zmodemMover(ZmodemSending sending) {
  return [sending](LineCaller& caller, OpenFile& file, const std::string& name) -> SenderReport {
    ZmodemOptions options;
    options.escapeControls = sending.escapeControls;
    options.inactivity = sending.inactivity;
    options.drain = sending.drain;
    options.stopRequested = caller.stopRequested();
    caller.put("\r\n" + zmodemNotice(name, file.size()) + "\r\n");
    TransferResult result = sendByZmodem(sending.line, file.descriptor(), name, options);
    caller.resetIdle();  // the transfer's time is not idle time
    return {result, outcomeNotice(result)};
  };
}

}  // namespace

std::string zmodemNotice(const std::string& name, uint64_t size) {
  return "Sending " + controlsAsQuestionMarks(name) + " (" + std::to_string(size) +
         " bytes) by ZMODEM:\r\nstart your terminal's ZMODEM download now; press Ctrl-X five "
         "times to cancel.";
}

FileSender zmodemFileSender(DownloadFlow flow, ZmodemSending sending) {
  return downloadFlow(std::move(flow), zmodemMover(sending));
}

}  // namespace quorvex
