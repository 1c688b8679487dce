/*
 * Checks how a visit's settings become the setup it runs with, and how its trace file is named and
 * opened. Settings are combined with what was learnt about the terminal, an explicit choice
 * winning over the learnt value. Opening the trace is a separate step: visitSetup leaves the file
 * null, and openTrace returns an error text or nothing.
 */
#include "visit/visit_setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace quorvex {
namespace {

// Ask and Auto take the terminal's value, while any other choice replaces it: Mono with a colour
// terminal gives no colour, and Ansi with a plain one gives colour.
TEST(VisitSetup, TheSysopsColourAndCharacterSetOverruleWhatTheFormLearnt) {
  struct {
    ColourChoice choice;
    bool terminalColour;
    Charset given;
    Charset terminalCharset;
    bool colour;
    bool cp437;
  } cases[] = {
      {ColourChoice::Ask, true, Charset::Auto, Charset::Cp437, true, true},
      {ColourChoice::Ask, false, Charset::Auto, Charset::Utf8, false, false},
      {ColourChoice::Mono, true, Charset::Utf8, Charset::Cp437, false, false},
      {ColourChoice::Ansi, false, Charset::Cp437, Charset::Utf8, true, true},
  };
  for (const auto& c : cases) {
    VisitSettings settings;
    settings.colour = c.choice;
    settings.charset = c.given;
    // Flags the user record carries on, whatever colour is decided.
    settings.user.userFlags = 1 | (c.colour ? 0 : kColourTerminal);
    // The colour bit went in as the opposite of what is expected, so the setup has to set it in
    // one row and clear it in another. Bit 1 must survive both.
    VisitSetup setup = visitSetup(settings, {c.terminalColour, c.terminalCharset});
    EXPECT_EQ((setup.hostData.user.userFlags & kColourTerminal) != 0, c.colour);
    EXPECT_EQ(setup.hostData.user.userFlags & 1, 1u);
    EXPECT_EQ(setup.cp437, c.cp437);
  }
}

TEST(VisitSetup, CarriesTheModuleTheBoardAndTheLimits) {
  VisitSettings settings;
  settings.modulePath = "/boards/QUORVEX.EXE";
  settings.moduleArguments = {"-M", "-N"};
  settings.displayDirectory = "/boards/display/";
  settings.speed = 2400;
  settings.user.lastCallYear = 124;
  settings.idleLimit = std::chrono::seconds(90);
  settings.hideServerPaths = true;
  settings.downloadDirectory = "/tmp/get";
  VisitSetup setup = visitSetup(settings, {});
  // The module's path comes first, as argv[0] does for a program, and its arguments follow in
  // order.
  EXPECT_EQ(setup.moduleArgv, (std::vector<std::string>{"/boards/QUORVEX.EXE", "-M", "-N"}));
  EXPECT_EQ(setup.hostData.displayDirectory, "/boards/display/");
  EXPECT_EQ(setup.hostData.connectionSpeed, 2400);
  EXPECT_EQ(setup.hostData.user.lastCallYear, 124);
  EXPECT_EQ(setup.idleLimit, std::chrono::seconds(90));
  EXPECT_TRUE(setup.hideServerPaths);
  EXPECT_EQ(setup.downloadDirectory, "/tmp/get");
  EXPECT_EQ(setup.trace.file, nullptr);  // opened by openTrace only
}

// A node number adds a suffix, with the machine's name before it when there is one, so nodes
// sharing one setting write to different files.
TEST(OpenTrace, NamesANodesTraceByMachineAndNumberAndSaysWhatCannotBeWritten) {
  testing::TempDir dir;
  const std::string file = dir.slash() + "trace";
  EXPECT_EQ(traceFileName({file, std::nullopt}), file);
  EXPECT_EQ(traceFileName({file, "alpha"}), file);  // one visit: the machine is no part
  EXPECT_EQ(traceFileName({file, std::nullopt}, 3), file + ".3");
  EXPECT_EQ(traceFileName({file, "alpha"}, 3), file + ".alpha.3");

  Trace none;
  // With no file name given there is nothing to open, and that is not an error.
  EXPECT_EQ(openTrace(none, {}), std::nullopt);
  EXPECT_EQ(none.file, nullptr);

  dir.write("trace.alpha.3", "an older visit's trace\n");
  Trace node;
  ASSERT_EQ(openTrace(node, {file, "alpha"}, 3), std::nullopt);
  node.line("first");
  // Closed before the file is read back, since buffered lines may not have reached the disk until
  // then.
  EXPECT_TRUE(node.close());
  std::ifstream written(file + ".alpha.3");
  std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "first\n");  // written afresh

  // Missing directories are not created: the caller gets a message naming the path, and the trace
  // stays without a file.
  Trace missing;
  EXPECT_EQ(openTrace(missing, {dir.slash() + "no/such/trace", std::nullopt}),
            "cannot write " + dir.slash() + "no/such/trace");
  EXPECT_EQ(missing.file, nullptr);
}

}  // namespace
}  // namespace quorvex
