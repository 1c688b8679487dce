/*
 * Writes the board's log one entry at a time: connect and disconnect entries go through the same
 * call as free text, which puts the UTC time and the machine's name in front.
 */
#include "listener/call_log.h"

#include <unistd.h>

#include <ctime>

namespace quorvex {

std::string utcNow() {
  time_t now = time(nullptr);
  tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

void CallLog::line(const std::string& text) {
  std::string whole = utcNow() + " " + machine + " " + text + "\n";
  // Flushed at every entry, so a node forked later inherits no buffered text that its own flush
  // would write a second time.
  std::fwrite(whole.data(), 1, whole.size(), file);
  std::fflush(file);
}

void CallLog::connected(const std::string& address, int node) {
  line("connect " + address + " node " + std::to_string(node));
}

void CallLog::disconnected(const std::string& address, int node, long seconds, const char* how) {
  line("disconnect " + address + " node " + std::to_string(node) + " " + std::to_string(seconds) +
       "s " + how);
}

}  // namespace quorvex
