#include "node/web_node.h"

#include <unistd.h>

#include "host/host_services.h"
#include "host/real_file_system.h"
#include "node/node.h"
#include "node/node_request.h"
#include "transfer/transfer_log.h"
#include "visit/board_counters.h"
#include "visit/confine.h"

namespace quorvex {
namespace {

/// Sends the file at path to the caller's browser as a download under its own name, with
/// a log line as for every download.
FileSender browserDownload(WebSocketLine& line, LineCaller& caller,
                           const std::string& displayDirectory, int node, const std::string& handle,
                           CallLog& log) {
  return [&line, &caller, displayDirectory, node, handle,
          &log](const std::string& path) -> std::string {
    RealFileSystem files;
    Confinement confined = confineToDirectory(files, displayDirectory, path);
    if (!confined.file) {
      log.line("download refused on node " + std::to_string(node) + ": " + confined.refusal);
      return "That file cannot be sent.";
    }
    std::optional<std::string> bytes = files.readFile(*confined.file);
    std::string name(splitDirectory(*confined.file).second);
    TransferResult result;
    if (!bytes) {
      result.detail = "cannot read the file";
    } else if (!line.sendDownload(name, *bytes, caller.stopRequested)) {
      bool stopped = caller.stopRequested != nullptr && *caller.stopRequested;
      result.outcome = stopped ? TransferOutcome::Cancelled : TransferOutcome::HungUp;
      if (stopped) result.detail = "the board is going down";
    } else {
      result.outcome = TransferOutcome::Sent;
      result.bytes = bytes->size();
    }
    log.line(formatTransferLog(node, handle, *confined.file, result));
    caller.checkStop();  // the visit ends as a shutdown, recorded as such
    if (result.outcome == TransferOutcome::HungUp) throw CallerHangup{};
    if (result.outcome != TransferOutcome::Sent) return "Download failed.";
    if (BoardCounters* counters = boardCounters()) ++counters->downloads;
    return formatText("Sent %s (%zu bytes) to your browser's downloads.", name.c_str(),
                      bytes->size());
  };
}

}  // namespace

WebConfig webConfigFor(const HostOptions& options, std::shared_ptr<WebTls> tls) {
  WebConfig config;
  config.tls = std::move(tls);
  config.boardName = options.boardName;
  config.origin = options.webOrigin;
  config.trustedProxies = options.trustedProxies;
  return config;
}

int runWebNode(int fd, int requestFd, const WebArrival& arrival, const HostOptions& options,
               const std::string& modulePath, CallLog& log, std::shared_ptr<WebTls> tls) {
  listenForShutdown();
  int status = kNodeNoVisit;
  WebHandlers handlers;
  handlers.grant = [requestFd](const WebCaller& caller) {
    return askListenerForNode(requestFd, caller);
  };
  handlers.visit = [&](WebSocketLine& line, const WebCaller& caller, int number) {
    ::close(requestFd);  // a node now: the listener has nothing more to say
    NodeVisit visit;
    visit.number = number;
    visit.address = caller.address;
    visit.cp437 = false;  // the page's terminal reads UTF-8, drawn through the CP437 table
    visit.fileSender = [&](LineCaller& caller, const std::string& handle) {
      return browserDownload(line, caller, options.displayDirectory, number, handle, log);
    };
    status = runNodeVisit(line, visit, options, modulePath, log);
  };
  serveWebConnection(fd, webConfigFor(options, std::move(tls)), handlers, arrival);
  return status;
}

}  // namespace quorvex
