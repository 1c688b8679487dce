#include "visit/download_flow.h"

#include "host/host_services.h"
#include "host/real_file_system.h"
#include "visit/confine.h"

namespace quorvex {

FileSender downloadFlow(DownloadFlow flow, MoveBytes move) {
  return [flow = std::move(flow), move = std::move(move)](const std::string& path) -> std::string {
    RealFileSystem files;
    Confinement confined = confineToDirectory(files, flow.displayDirectory, path);
    if (!confined.file) {
      flow.log("download refused on node " + std::to_string(flow.node) + ": " + confined.refusal);
      return kCannotBeSent;
    }
    SenderReport sent = move(flow.caller, *confined.file);
    flow.log(formatTransferLog(flow.node, flow.handle, *confined.file, sent.transfer));
    // A transfer cut short by the board going down ends the visit the way a wait for keys
    // would: the caller is told and the visit recorded as a shutdown.
    flow.caller.checkStop();
    if (sent.transfer.outcome == TransferOutcome::HungUp) throw CallerHangup{};
    if (sent.transfer.outcome == TransferOutcome::Sent && flow.counters != nullptr) {
      ++flow.counters->downloads;
    }
    return sent.notice;
  };
}

}  // namespace quorvex
