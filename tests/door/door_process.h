// quorvex run as a door by a board of the test's own: the caller's line handed over as
// standard input and output or as an inherited descriptor, the door waited for with a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex::testing {

inline constexpr auto kDoorBound = std::chrono::seconds(10);

/// A board's display directory and profile: a menu with box-drawing bytes, bulletin 1 from
/// 2020 and bulletin 2, from three minutes ago, holding byte 255.
struct DoorBoard {
  DoorBoard();
  /// quorvex's arguments for a door run with dropFile, then extra options.
  std::vector<std::string> arguments(const std::string& dropFile,
                                     std::vector<std::string> extra = {}) const;
  /// The trace of the last run, one entry per line.
  std::vector<std::string> trace() const;

  TempDir dir;
  std::string display;
};

struct DoorProcess {
  /// Starts quorvex with arguments, its standard input and output on inFd and outFd,
  /// inherited (if not -1) left open across exec under its own number, and terminal (if not
  /// -1) as its controlling terminal, in a session of its own.
  DoorProcess(const std::vector<std::string>& arguments, int inFd, int outFd, int inherited = -1,
              int terminal = -1);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  /// Waits for the door to end, meanwhile adding what arrives on readFd (if not -1) to
  /// received; its exit status, or -1 when it is still running after kDoorBound.
  int finish(int readFd = -1);
  /// What the door wrote on standard error.
  std::string errors() const { return readWholeFile(errorPath); }

  pid_t pid = -1;
  std::string errorPath;
  std::string received;
};

}  // namespace quorvex::testing
