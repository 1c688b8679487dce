#include "listener/web_node.h"

#include <unistd.h>

#include "host/host_services.h"
#include "host/real_file_system.h"
#include "listener/node.h"
#include "web/node_request.h"

namespace quorvex {
namespace {

/// Sends the file at path to the caller's browser as a download under its own name.
FileSender browserDownload(WebSocketLine& line) {
  return [&line](const std::string& path) {
    RealFileSystem files;
    std::optional<std::string> bytes = files.readFile(path);
    std::string name(splitDirectory(path).second);
    if (!bytes) return "The host could not read " + name + ".";
    if (!line.sendDownload(name, *bytes)) return "The host could not send " + name + ".";
    return formatText("Sent %s (%zu bytes) to your browser's downloads.", name.c_str(),
                      bytes->size());
  };
}

}  // namespace

WebConfig webConfigFor(const HostOptions& options) {
  WebConfig config;
  config.boardName = options.boardName;
  config.origin = options.webOrigin;
  config.trustedProxies = options.trustedProxies;
  return config;
}

int runWebNode(int fd, int requestFd, const WebArrival& arrival, const HostOptions& options,
               const std::string& modulePath, CallLog& log) {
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
    visit.fileSender = [&line](LineCaller&, const std::string&) { return browserDownload(line); };
    status = runNodeVisit(line, visit, options, modulePath, log);
  };
  serveWebConnection(fd, webConfigFor(options), handlers, arrival);
  return status;
}

}  // namespace quorvex
