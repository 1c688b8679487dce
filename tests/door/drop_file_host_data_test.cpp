/*
 * Checks how applyDropFile turns a parsed DropFile into the connection speed and user record of a
 * HostData. A table row fills a fresh DropFile, the call runs over a HostData that already holds
 * values, and the fields are then compared singly, so the test covers both what must be replaced
 * and what must survive.
 */
#include "door/drop_file_host_data.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(ApplyDropFile, GivesTheModuleSpeedColourAndLastCall) {
  struct {
    const char* what;
    CommType commType;
    int32_t baud;
    bool colour;
    std::optional<CallDate> lastCalled;
    // The Local row expects 0 although its baud is 38400; the Telnet and Serial rows keep their
    // baud.
    int32_t speed;
    // The year is stored as an offset from 1900: 2024 becomes 124, and 2155 becomes 255.
    UserRecord user;
  } cases[] = {
      {"a telnet caller in colour", CommType::Telnet, 115200, true, CallDate{2024, 3, 14}, 115200,
       UserRecord{14, 3, 124, 0, 0, kColourTerminal}},
      {"a slow modem in monochrome", CommType::Serial, 2400, false, CallDate{1999, 12, 31}, 2400,
       UserRecord{31, 12, 99, 0, 0, 0}},
      {"the sysop at the board's keyboard", CommType::Local, 38400, true, std::nullopt, 0,
       UserRecord{0, 0, 0, 0, 0, kColourTerminal}},
      {"the last year a record holds", CommType::Unknown, 0, false, CallDate{2155, 1, 2}, 0,
       UserRecord{2, 1, 255, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DropFile dropFile;
    dropFile.commType = c.commType;
    dropFile.baud = c.baud;
    dropFile.colour = c.colour;
    dropFile.lastCalled = c.lastCalled;
    HostData hostData;
    // Set beforehand to show that the call leaves the directory alone.
    hostData.displayDirectory = "/srv/board/display/";
    hostData.user.lastCallHour = 17;  // a stale record is replaced whole
    applyDropFile(dropFile, hostData);
    EXPECT_EQ(hostData.connectionSpeed, c.speed);
    EXPECT_EQ(hostData.user.lastCallYear, c.user.lastCallYear);
    EXPECT_EQ(hostData.user.lastCallMonth, c.user.lastCallMonth);
    EXPECT_EQ(hostData.user.lastCallDay, c.user.lastCallDay);
    EXPECT_EQ(hostData.user.lastCallHour, 0);
    EXPECT_EQ(hostData.user.lastCallMinute, 0);
    EXPECT_EQ(hostData.user.userFlags, c.user.userFlags);
    EXPECT_EQ(hostData.displayDirectory, "/srv/board/display/");
  }
}

}  // namespace
}  // namespace quorvex
