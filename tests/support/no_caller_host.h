// A host for steps that must never talk to the caller: any output fails the test.
#pragma once

#include <gtest/gtest.h>

#include "host/host_services.h"

namespace quorvex::testing {

struct NoCallerHost : HostServices {
  void write(std::string_view bytes) override { ADD_FAILURE() << "write " << bytes; }
  std::string readLine(int, int) override { return {}; }
  char waitForKey(std::string_view) override { return 'A'; }
  void runMenuFunction(int, std::string_view) override { ADD_FAILURE() << "menu"; }
  void setCursor(int, int) override {}
  void setColour(int) override {}
  void pause(int32_t) override {}
};

}  // namespace quorvex::testing
