/*
 * Builds the function that sends one file to the caller and returns the sentence the caller is
 * told. The path must first pass confinement to the display directory; only the confined file is
 * sent, logged and named in the notice.
 */
#include "door/door_download.h"

#include "transfer/confine.h"
#include "transfer/transfer_log.h"

namespace quorvex {
namespace {

std::string baseName(const std::string& path) {
  // "files/a.zip" gives "a.zip", which keeps the server's directories out of what the caller
  // reads.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string downloadNotice(const std::string& fileName, TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Sent:
      return fileName + " was sent.";
    case TransferOutcome::Cancelled:
      return "The download of " + fileName + " was cancelled.";
    case TransferOutcome::TimedOut:
      return "The download of " + fileName + " stopped: nothing came for a minute.";
    case TransferOutcome::HungUp:
    case TransferOutcome::Failed:
      break;
  }
  return fileName + " could not be sent.";
}

FileSender zmodemSender(LineCaller& caller, const std::string& displayDirectory, int node,
                        FILE* log) {
  // The caller is held by reference and log as a bare pointer, so both must outlast the returned
  // function; the directory is copied.
  return [&caller, displayDirectory, node, log](const std::string& path) {
    Confinement confined = confineToDirectory(displayDirectory, path);
    if (!confined.file) {
      // The reason goes to the log alone; the caller reads the same words as for a failed
      // transfer.
      std::fprintf(log, "quorvex: download refused: %s\n", confined.refusal.c_str());
      return baseName(path) + " could not be sent.";
    }
    ZmodemOptions options;
    options.escapeControls = true;
    TransferResult result = sendByZmodem(caller.line, *confined.file, options);
    // The caller's name comes from the drop file, whose lines stay out of logs.
    std::fprintf(log, "quorvex: %s\n", formatTransferLog(node, "", *confined.file, result).c_str());
    caller.resetIdle();
    return downloadNotice(baseName(*confined.file), result.outcome);
  };
}

}  // namespace quorvex
