#include "transfer/zmodem_sender.h"

#include <filesystem>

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
  return [sending](LineCaller& caller, const std::string& file) -> SenderReport {
    ZmodemOptions options;
    options.escapeControls = sending.escapeControls;
    options.inactivity = sending.inactivity;
    options.stopRequested = caller.stopRequested;
    std::error_code error;
    uint64_t size = std::filesystem::file_size(file, error);
    std::string name(splitDirectory(file).second);
    caller.put("\r\n" + zmodemNotice(name, error ? 0 : size) + "\r\n");
    TransferResult result = sendByZmodem(sending.line, file, options);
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
