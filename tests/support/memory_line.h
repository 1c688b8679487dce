// A line for tests: the caller's bytes come in the chunks given, what the host sends is kept.
#pragma once

#include <deque>
#include <string>
#include <thread>

#include "line/line.h"

namespace quorvex::testing {

struct MemoryLine : Line {
  /// Each read takes the next chunk; with none left it waits out the deadline, or reports
  /// the line closed when closeAtEnd.
  ReadStatus read(std::string& into, Deadline deadline) override {
    if (incoming.empty()) {
      if (closeAtEnd) {
        gone = true;
        return ReadStatus::Closed;
      }
      std::this_thread::sleep_until(deadline);
      return ReadStatus::Timeout;
    }
    into += incoming.front();
    incoming.pop_front();
    return ReadStatus::Data;
  }
  bool write(std::string_view bytes) override {
    if (failWrites) gone = true;
    if (gone) return false;
    written += bytes;
    return true;
  }
  WindowSize windowSize() override { return window; }
  bool hungUp() const override { return gone; }
  bool hostEchoes() const override { return echoes; }

  std::deque<std::string> incoming;
  bool closeAtEnd = true;
  bool failWrites = false;
  bool echoes = true;
  bool gone = false;
  WindowSize window;
  std::string written;
};

}  // namespace quorvex::testing
