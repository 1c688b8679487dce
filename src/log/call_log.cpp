/*
 * Writes the log one event per line: the event methods build a LogText and pass it to line(),
 * which puts the UTC time and the machine in front and writes the result to file. placed() binds a
 * caller's place into a function, so code that knows neither node nor address can still log about
 * its caller.
 */
#include "log/call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quorvex {

namespace {

/// Now in UTC as each log line begins: "YYYY-MM-DDTHH:MM:SSZ".
std::string utcTimestampNow() {
  time_t now = time(nullptr);
  tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

// Any byte outside '!' to '~', and any quote or backslash, becomes '?', so "a b" gives "a?b". An
// empty address gives "-", which keeps the fields after it in their places.
std::string placeAddress(const std::string& address) {
  if (address.empty()) return "-";
  std::string word = address;
  for (char& c : word) {
    if (c <= ' ' || c > '~' || c == '"' || c == '\\') c = '?';
  }
  return word;
}

void CallLog::line(const LogText& words) {
  std::string text = words.text();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::string whole = utcTimestampNow() + " " + machine + " " + text + "\n";
  std::fwrite(whole.data(), 1, whole.size(), file);
  std::fflush(file);
}

void CallLog::callerLine(const CallerPlace& place, const LogText& words) {
  line("node " + boardText(place.node) + " " + boardText(placeAddress(place.address)) + " " +
       words);
}

CallerLog CallLog::placed(CallerPlace place) {
  return [this, place = std::move(place)](const LogText& words) { callerLine(place, words); };
}

void CallLog::connected(const std::string& address, int node) {
  line("connect " + boardText(placeAddress(address)) + " node " + boardText(node));
}

void CallLog::disconnected(const std::string& address, int node, long seconds, const char* how) {
  line("disconnect " + boardText(placeAddress(address)) + " node " + boardText(node) + " " +
       boardText(seconds) + "s " + boardText(how));
}

FILE* openLogFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "a");
  if (file == nullptr) {
    // close() may overwrite errno, which the caller reads to learn why fdopen() failed.
    int why = errno;
    close(fd);
    errno = why;
  }
  return file;
}

}  // namespace quorvex
