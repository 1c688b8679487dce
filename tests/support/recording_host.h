// A host that keeps every call the module makes, in the trace's words, and answers nothing.
#pragma once

#include <string>
#include <vector>

#include "host/host_services.h"
#include "support/trace_lines.h"

namespace quorvex::testing {

// Turns each write, menu call, cursor move, colour change and pause into one line of text and
// appends it to calls, which therefore keeps them in call order with their arguments. The two
// input calls leave no line and return at once, with an empty string or a zero byte.
struct RecordingHost : HostServices {
  void write(std::string_view bytes) override { calls.push_back(written(bytes)); }
  std::string readLine(int, int) override { return {}; }
  char waitForKey(std::string_view) override { return 0; }
  void runMenuFunction(int function, std::string_view text) override {
    calls.push_back("menu " + std::to_string(function) + " " + quoteTrace(text));
  }
  void setCursor(int column, int row) override {
    calls.push_back("cursor " + std::to_string(column) + " " + std::to_string(row));
  }
  void setColour(int attribute) override { calls.push_back("colour " + std::to_string(attribute)); }
  void pause(int32_t duration) override { calls.push_back("pause " + std::to_string(duration)); }

  std::vector<std::string> calls;
};

}  // namespace quorvex::testing
