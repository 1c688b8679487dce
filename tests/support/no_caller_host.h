// A host for steps that must never talk to the caller: any call fails the test.
#pragma once

#include <gtest/gtest.h>

#include "host/host_services.h"

namespace quorvex::testing {

struct NoCallerHost : HostServices {
  void write(std::string_view bytes) override { ADD_FAILURE() << "write " << bytes; }
  std::string readLine(int, int) override {
    ADD_FAILURE() << "readLine";
    return {};
  }
  char waitForKey(std::string_view) override {
    ADD_FAILURE() << "waitForKey";
    return 'A';
  }
  void runMenuFunction(int, std::string_view) override { ADD_FAILURE() << "menu"; }
  void setCursor(int, int) override { ADD_FAILURE() << "cursor"; }
  void setColour(int) override { ADD_FAILURE() << "colour"; }
  void pause(int32_t) override { ADD_FAILURE() << "pause"; }
};

}  // namespace quorvex::testing
