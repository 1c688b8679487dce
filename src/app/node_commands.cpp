/*
 * Turns a node command into a text request, puts it to the running board through askRunningBoard
 * and prints the reply. runNodeCommand drives this: a who reply goes on to printWho, which splits
 * it into rows and fields, while other replies are printed as they come. Failures go to standard
 * error with status 1, so standard output carries only answers.
 */
#include "app/node_commands.h"

#include <unistd.h>

#include <ctime>
#include <vector>

#include "app/table_output.h"
#include "listener/control_client.h"

namespace quorvex {
namespace {

/// The fields of one tab-separated row.
std::vector<std::string> fieldsOf(const std::string& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = row.find('\t', start);
    // Empty fields are kept so that positions hold: a row with six tabs gives seven fields even
    // when its handle is empty, and an empty row gives one empty field.
    fields.push_back(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

/// "YYYY-MM-DD HH:MM:SS" in local time for seconds since the epoch given as text.
std::string localTime(const std::string& seconds) {
  time_t when = static_cast<time_t>(std::atoll(seconds.c_str()));
  tm parts{};
  // A time that cannot be broken down is shown as the text that came in.
  if (localtime_r(&when, &parts) == nullptr) return seconds;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

/// "42s", "3m05s", "2h03m" for a number of seconds given as text.
std::string idleText(const std::string& seconds) {
  long idle = std::atol(seconds.c_str());
  char text[32];
  if (idle < 60) {
    std::snprintf(text, sizeof text, "%lds", idle);
  } else if (idle < 3600) {
    std::snprintf(text, sizeof text, "%ldm%02lds", idle / 60, idle % 60);
  } else {
    // Whole minutes first, then those beyond the full hours: 7380 seconds are 123 minutes, so
    // 2h03m. Leftover seconds are dropped.
    std::snprintf(text, sizeof text, "%ldh%02ldm", idle / 3600, idle / 60 % 60);
  }
  return text;
}

std::string requestFor(const NodeCommand& command) {
  switch (command.action) {
    case NodeCommand::Who:
      return "who";
    case NodeCommand::Hangup:
      return "hangup " + std::to_string(command.node);
    case NodeCommand::Send:
      break;
  }
  // Node 0 means all nodes, for send alone. The text goes last, after the target and a space.
  return "send " + (command.node == 0 ? std::string("all") : std::to_string(command.node)) + " " +
         command.text;
}

}  // namespace

void printWho(const std::string& answer, bool columns, FILE* out) {
  std::vector<std::vector<std::string>> rows{
      {"node", "form", "handle", "address", "connected", "idle", "where"}};
  size_t start = 0;
  while (start < answer.size()) {
    size_t end = answer.find('\n', start);
    if (end == std::string::npos) end = answer.size();
    std::vector<std::string> row = fieldsOf(answer.substr(start, end - start));
    start = end + 1;
    // Skips lines without exactly seven fields, blank ones included; the fixed indexes below rely
    // on it.
    if (row.size() != 7) continue;
    if (row[2].empty()) row[2] = "-";
    if (columns) {
      if (row[2] == "-") row[2] = "(none yet)";
      row[4] = localTime(row[4]);
      row[5] = idleText(row[5]);
    }
    rows.push_back(std::move(row));
  }
  printTable(rows, columns, out);
}

// Needs nodeCommand and boardDirectory to be set: both are dereferenced without a test.
int runNodeCommand(const HostOptions& options) {
  const NodeCommand& command = *options.nodeCommand;
  ControlReply reply = askRunningBoard(*options.boardDirectory, requestFor(command));
  if (!reply.reached) {
    std::fprintf(stderr, "quorvex: %s\n", reply.why.c_str());
    return 1;
  }
  // The board was reached but did not do it: the reason is now in body, not in why.
  if (!reply.ok) {
    std::fprintf(stderr, "quorvex: %s\n", reply.body.c_str());
    return 1;
  }
  if (command.action == NodeCommand::Who) {
    printWho(reply.body, isatty(STDOUT_FILENO) != 0, stdout);
  } else {
    std::fputs(reply.body.c_str(), stdout);
  }
  return 0;
}

}  // namespace quorvex
