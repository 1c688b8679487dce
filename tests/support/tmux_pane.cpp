/*
 * Drives a command in a detached tmux session through the tmux command line. start creates the
 * session on a private server socket, and the destructor kills that server with whatever still
 * runs in it. Keys go in with send-keys and the screen comes back with capture-pane. Neither tells
 * when the program has reacted, so shows relies on waitFor, which captures again and again until
 * its condition holds.
 */
#include "support/tmux_pane.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace quorvex::testing {

constexpr auto kPatience = std::chrono::seconds(30);  // generous: sanitizer builds are slow

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote ends the string, adds an escaped quote
  // and opens a new string: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TmuxPane::TmuxPane(const std::string& name)
    : socket("quorvex-" + std::to_string(getpid()) + "-" + name) {}

TmuxPane::~TmuxPane() {
  runProgram({"tmux", "-L", socket, "kill-server"});
}

bool TmuxPane::available() {
  return runProgram({"tmux", "-V"}).has_value();
}

bool TmuxPane::start(const std::string& command, int columns, int rows) {
  std::string exports = "export LC_ALL=C.UTF-8; ";
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      exports += "export " + std::string(name) + "=" + shellQuote(value) + "; ";
    }
  }
  return runProgram({"env", "LC_ALL=C.UTF-8", "tmux", "-u", "-L", socket, "-f", "/dev/null",
                     "new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
                     "sh", "-c", exports + command})
      .has_value();
}

std::string TmuxPane::capture(bool colours, bool history) const {
  std::vector<std::string> argv{"tmux", "-u", "-L", socket, "capture-pane", "-p", "-t", "0"};
  if (colours) argv.push_back("-e");
  if (history) argv.insert(argv.end(), {"-S", "-"});
  // A failed capture gives an empty screen, so waitFor just tries again.
  return runProgram(argv).value_or("");
}

bool TmuxPane::waitFor(const std::function<bool(const std::string&)>& ready) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    // After a timeout seen still holds the last screen captured, which is useful in a failure
    // message.
    seen = capture();
    if (ready(seen)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool TmuxPane::shows(const std::string& text, const std::string& gone) {
  return waitFor([&](const std::string& screen) {
    return screen.find(text) != std::string::npos &&
           (gone.empty() || screen.find(gone) == std::string::npos);
  });
}

void TmuxPane::type(const std::string& keys) const {
  // Without -l tmux would read text such as "Enter" as the name of a key.
  runProgram({"tmux", "-L", socket, "send-keys", "-t", "0", "-l", keys});
}

void TmuxPane::press(const std::string& keyName) const {
  runProgram({"tmux", "-L", socket, "send-keys", "-t", "0", keyName});
}

void TmuxPane::enter(const std::string& keys) const {
  type(keys);
  press("Enter");
}

}  // namespace quorvex::testing
