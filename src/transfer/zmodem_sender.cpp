#include "transfer/zmodem_sender.h"

#include <filesystem>

#include "host/file_system.h"
#include "host/host_services.h"
#include "host/real_file_system.h"
#include "transfer/transfer_log.h"
#include "transfer/zmodem_send.h"
#include "visit/board_counters.h"
#include "visit/confine.h"

namespace quorvex {

std::string zmodemNotice(const std::string& name, uint64_t size) {
  std::string shown = name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';  // no terminal controls
  }
  return "Sending " + shown + " (" + std::to_string(size) +
         " bytes) by ZMODEM:\r\nstart your terminal's ZMODEM download now; press Ctrl-X five "
         "times to cancel.";
}

FileSender zmodemFileSender(ZmodemSending sending) {
  return [sending](const std::string& path) -> std::string {
    RealFileSystem files;
    Confinement confined = confineToDirectory(files, sending.displayDirectory, path);
    if (!confined.file) {
      sending.log("download refused on node " + std::to_string(sending.node) + ": " +
                  confined.refusal);
      return "That file cannot be sent.";
    }
    ZmodemOptions options;
    options.escapeControls = sending.escapeControls;
    options.inactivity = sending.inactivity;
    options.stopRequested = sending.caller.stopRequested;
    std::error_code error;
    uint64_t size = std::filesystem::file_size(*confined.file, error);
    std::string name(splitDirectory(*confined.file).second);
    sending.caller.put("\r\n" + zmodemNotice(name, error ? 0 : size) + "\r\n");
    TransferResult result = sendByZmodem(sending.line, *confined.file, options);
    sending.caller.resetIdle();  // the transfer's time is not idle time
    sending.log(formatTransferLog(sending.node, sending.handle, *confined.file, result));
    // A transfer cut short by the board going down ends the visit the way a wait for keys
    // would: the caller is told and the visit recorded as a shutdown.
    sending.caller.checkStop();
    switch (result.outcome) {
      case TransferOutcome::Sent:
        if (BoardCounters* counters = boardCounters()) ++counters->downloads;
        return "Download complete: " + std::to_string(result.bytes) + " bytes.";
      case TransferOutcome::Cancelled:
        return "Download cancelled.";
      case TransferOutcome::HungUp:
        throw CallerHangup{};
      case TransferOutcome::Failed:
      case TransferOutcome::TimedOut:
        break;
    }
    if (!result.receiverStarted && result.senderPid > 0) return kReceiverNeverStarted;
    return "Download failed.";
  };
}

}  // namespace quorvex
