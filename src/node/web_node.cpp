/*
 * Serves one browser connection, from its first request to the end of the caller's visit. The
 * connection code drives everything through three handlers: one reports a request head, one asks
 * the listener for a node, one runs the visit. The first two talk over requestFd, which the visit
 * closes as it starts. Downloads during the visit go back through the same WebSocket line, each
 * file read whole into memory first.
 */
#include "node/web_node.h"

#include <unistd.h>

#include "host/host_services.h"
#include "node/node.h"
#include "node/node_request.h"
#include "visit/board_counters.h"
#include "visit/download_flow.h"

namespace quorvex {
namespace {

/// Moves a file to the caller's browser as a download under its own name.
MoveBytes browserDownload(WebSocketLine& line) {
  return [&line](LineCaller& caller, OpenFile& file, const std::string& name) -> SenderReport {
    std::optional<std::string> bytes = file.readAll();
    SenderReport sent{{}, "Download failed."};
    if (!bytes) {
      sent.transfer.detail = "cannot read the file";
    } else if (!line.sendDownload(name, *bytes, caller.stopRequested())) {
      // A failed send is either a stop or a lost caller; the flag, which may be null, tells them
      // apart.
      bool stopped = caller.stopRequested() != nullptr && *caller.stopRequested();
      sent.transfer.outcome = stopped ? TransferOutcome::Cancelled : TransferOutcome::HungUp;
      if (stopped) sent.transfer.detail = "the board is going down";
    } else {
      sent.transfer.outcome = TransferOutcome::Sent;
      sent.transfer.bytes = bytes->size();
      sent.notice = formatText("Sent %s (%zu bytes) to your browser's downloads.", name.c_str(),
                               bytes->size());
    }
    return sent;
  };
}

}  // namespace

WebConfig webConfigFor(const NodeSettings& settings, std::shared_ptr<WebTls> tls) {
  WebConfig config;
  config.tls = std::move(tls);
  config.boardName = settings.boardName;
  config.origin = settings.webOrigin;
  config.trustedProxies = settings.trustedProxies;
  return config;
}

int runWebNode(int fd, int requestFd, const WebArrival& arrival, const NodeSettings& settings,
               CallLog& log, const NodeShares& shares, std::shared_ptr<WebTls> tls) {
  listenForShutdown();
  // Stays kNodeNoVisit unless the visit handler runs and overwrites it through its reference
  // capture.
  int status = kNodeNoVisit;
  WebHandlers handlers;
  handlers.headCame = [requestFd] { sendHeadCame(requestFd); };
  handlers.grant = [requestFd](const WebCaller& caller) {
    return askListenerForNode(requestFd, caller);
  };
  handlers.visit = [&](WebSocketLine& line, const WebCaller& caller, int number) {
    ::close(requestFd);  // a node now: the listener has nothing more to say
    NodeVisit visit;
    visit.number = number;
    visit.address = caller.address;
    visit.cp437 = false;  // the page's terminal reads UTF-8, drawn through the CP437 table
    visit.shares = shares;
    // The inner caller hides the WebCaller, so the log's address comes from visit, which outlives
    // this callback because runNodeVisit is called in the same scope.
    visit.fileSender = [&](LineCaller& caller, const std::string& handle) {
      return downloadFlow({caller, handle, log.placed({number, visit.address}), shares.counters},
                          browserDownload(line));
    };
    status = runNodeVisit(line, visit, settings, log);
  };
  serveWebConnection(fd, webConfigFor(settings, std::move(tls)), handlers, arrival);
  return status;
}

}  // namespace quorvex
