#include "visit/download_flow.h"

#include "host/host_services.h"

namespace quorvex {

FileSender downloadFlow(DownloadFlow flow, MoveBytes move) {
  return [flow = std::move(flow), move = std::move(move)](InsideFile& file) -> std::string {
    // The log names where the open file lies, which is what went out, whatever its name in
    // the folder has come to mean since.
    std::string where = file.file->where();
    SenderReport sent = move(flow.caller, *file.file, file.name);
    flow.log(formatTransferLog(flow.handle, where.empty() ? file.name : where, sent.transfer));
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
