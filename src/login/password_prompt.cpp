#include "login/password_prompt.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iterator>

#include "accounts/password.h"

namespace quorvex {

namespace {

/// Longer input than any password is read no further.
constexpr size_t kLineLimit = 4096;

// The terminal's settings while echo is off, for the signal handler to put back.
struct termios savedTerminal;
volatile sig_atomic_t echoOff = 0;
volatile sig_atomic_t terminalFd = -1;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreAndDie(int signal) {
  if (echoOff) tcsetattr(terminalFd, TCSAFLUSH, &savedTerminal);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

/// Echo off on fd for as long as it lives, even when a signal ends the program meanwhile.
struct NoEcho {
  explicit NoEcho(int fd) {
    if (tcgetattr(fd, &savedTerminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = restoreAndDie;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
      sigaction(kRestoringSignals[i], &action, &previous[i]);
    }
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    terminalFd = fd;
    echoOff = 1;
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) echoOff = 0;
    active = true;
  }
  ~NoEcho() {
    if (!active) return;
    if (echoOff) tcsetattr(terminalFd, TCSANOW, &savedTerminal);
    echoOff = 0;
    for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
      sigaction(kRestoringSignals[i], &previous[i], nullptr);
    }
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

  struct sigaction previous[std::size(kRestoringSignals)]{};
  bool active = false;
};

/// One line from fd without its line end, read a byte at a time so nothing after it is taken;
/// nothing at end of input before any byte.
std::optional<std::string> readLine(int fd, bool& tooLong) {
  std::string line;
  line.reserve(kLineLimit);  // never reallocated: no stray copy of a password left behind
  tooLong = false;
  for (;;) {
    char byte;
    ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional(std::move(line));
    if (byte == '\n') break;
    if (line.size() < kLineLimit) {
      line += byte;
    } else {
      tooLong = true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> readEntry(int fd, FILE* prompts, bool terminal, const char* prompt,
                                     std::string& error) {
  if (terminal) {
    std::fputs(prompt, prompts);
    std::fflush(prompts);
  }
  bool tooLong = false;
  std::optional<std::string> entry = readLine(fd, tooLong);
  if (!entry) {
    error = "no password given";
    return std::nullopt;
  }
  if (tooLong) {
    forgetPassword(*entry);
    error = "A password has at most 128 characters.";
    return std::nullopt;
  }
  return entry;
}

}  // namespace

void forgetPassword(std::string& password) {
  explicit_bzero(password.data(), password.size());  // not optimised away, unlike memset
  password.clear();
}

std::optional<std::string> readNewPassword(int fd, FILE* prompts, std::string& error) {
  bool terminal = isatty(fd) != 0;
  // Echo goes off before the first prompt, so nothing typed after it is ever shown.
  std::optional<NoEcho> noEcho;
  if (terminal) noEcho.emplace(fd);
  // A sysop at the keyboard who mistypes gets another go; a script gets one.
  const int tries = terminal ? kPasswordTries : 1;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (attempt > 1) {
      // A sentence of its own here, though the same words end the run after "quorvex: ".
      std::string sentence = error;
      if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(sentence[0]));
      bool stop = !sentence.empty() && sentence.back() == '.';
      std::fprintf(prompts, "%s%s Try again.\n", sentence.c_str(), stop ? "" : ".");
      std::fflush(prompts);
    }
    std::optional<std::string> first = readEntry(fd, prompts, terminal, "New password: ", error);
    if (!first) return std::nullopt;
    if (std::optional<std::string> problem = newPasswordProblem(*first)) {
      forgetPassword(*first);
      error = *problem;
      continue;
    }
    if (!terminal) return first;
    std::optional<std::string> second =
        readEntry(fd, prompts, terminal, "The same password again: ", error);
    if (!second) {
      forgetPassword(*first);
      return std::nullopt;
    }
    bool same = *second == *first;
    forgetPassword(*second);
    if (same) return first;
    forgetPassword(*first);
    error = "the two passwords differ";
  }
  return std::nullopt;
}

}  // namespace quorvex
