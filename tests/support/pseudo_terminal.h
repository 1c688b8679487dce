// A pseudo-terminal for tests: the test holds the master end, the code under test the slave.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace quorvex::testing {

struct PseudoTerminal {
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    closeSlave();
    closeMaster();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }
  termios mode() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  /// Raw mode on the slave, as the host sets it, and the given size.
  void makeRaw(int rows = 25, int columns = 80) {
    termios t = mode();
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
  }
  /// Types keys at the terminal.
  void type(std::string_view keys) const {
    while (!keys.empty()) {
      ssize_t n = ::write(master, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<size_t>(n));
    }
  }
  /// What the screen receives: waits (with a generous bound) for at least expected bytes,
  /// then takes whatever else is already there.
  std::string output(size_t expected) const {
    std::string got;
    pollfd readable{master, POLLIN, 0};
    while (poll(&readable, 1, got.size() < expected ? 10000 : 0) > 0) {
      char buffer[512];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  void closeMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
  void closeSlave() {
    if (slave >= 0) close(slave);
    slave = -1;
  }

  int master = -1;
  int slave = -1;
};

}  // namespace quorvex::testing
