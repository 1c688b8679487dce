#include "transfer/zmodem_sender.h"

#include "host/host_services.h"
#include "standin/board_counters.h"
#include "transfer/confine.h"
#include "transfer/transfer_log.h"
#include "transfer/zmodem_send.h"

namespace quorvex {

FileSender zmodemFileSender(ZmodemSending sending) {
  return [sending](const std::string& path) -> std::string {
    Confinement confined = confineToDirectory(sending.displayDirectory, path);
    if (!confined.file) {
      sending.log("download refused on node " + std::to_string(sending.node) + ": " +
                  confined.refusal);
      return "That file cannot be sent.";
    }
    ZmodemOptions options;
    options.escapeControls = sending.escapeControls;
    sending.caller.put("\r\nSending by ZMODEM: start your download now.\r\n");
    TransferResult result = sendByZmodem(sending.line, *confined.file, options);
    sending.caller.resetIdle();  // the transfer's time is not idle time
    sending.log(formatTransferLog(sending.node, sending.handle, *confined.file, result));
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
    return "Download failed.";
  };
}

}  // namespace quorvex
