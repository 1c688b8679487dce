// Start-up from real files: the quorvex binary finds the profile beside the module it is told
// about, reads every setting from it, and -F or /F picks another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "config_fixture.h"
#include "host/real_file_system.h"
#include "visit/visit_exit_status.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// Written as a DOS board writes it: CRLF line ends, a Ctrl-Z at the end, letter case loose.
const std::string kDosProfile =
    "[General]\r\n"
    "NewOnly = True\r\n"
    "  listnew=1\r\n"
    "NoXfer=true\r\n"
    "RootName=NEWS-\r\n"
    "ShowFile=WELCOME\r\n"
    "AutoRead=TRUE\r\n"
    "\r\n"
    "[ListColor]\r\n"
    "Text=\x07\r\n"
    "Numbers=\x03\r\n"
    "[PromptColor]\r\n"
    "Menu=C-Menu>\r\n"
    "MenuNX=C-MenuNX> \r\n"
    "Auto=C-Auto>\r\n"
    "AutoNX=C-AutoNX>\r\n"
    "[promptmono]\r\n"
    "Menu=M-Menu>\r\n"
    "MenuNX=M-MenuNX>\r\n"
    "Auto=M-Auto>\r\n"
    "AutoNX=M-AutoNX>\r\n"
    "\x1a";

// Every key left to its default but the screen and the prompts.
const std::string kOtherProfile =
    "[General]\nShowFile=OTHER\n[PromptColor]\nMenu=O-Menu>\nMenuNX=O-MenuNX>\nAuto=O-Auto>\n"
    "AutoNX=O-AutoNX>\n";

/// A board in a temporary directory: the module's directory bin/ with the profile, the
/// display directory dsp/ with two menu screens, bulletins under NEWS- and under BLT-.
struct RealBoard {
  RealBoard() {
    time_t before = localTime(2025, 5, 1, 9, 0);
    time_t after = localTime(2025, 6, 2, 9, 0);
    // The profile's name differs in letter case from the module's, as on a DOS board.
    dir.write("bin/quorvex.ini", kDosProfile);
    dir.write("alt/OTHER.INI", kOtherProfile);
    dir.write("dsp/WELCOME.ANS", "welcome", before);
    dir.write("dsp/OTHER.ASC", "other", before);
    dir.write("dsp/NEWS-1.ANS", "one", after);
    dir.write("dsp/NEWS-2.ANS", "two", before);
    dir.write("dsp/NEWS-3.ASC", "three", after);
    dir.write("dsp/BLT-5.ANS", "five", after);
  }

  /// Runs the binary with these keys and module arguments; gives the trace.
  std::vector<std::string> run(const std::string& keys, const std::vector<std::string>& module,
                               bool mono = false) {
    std::string input = dir.write("keys.txt", keys);
    std::vector<std::string> arguments{
        "--display-dir", dir.slash() + "dsp",      "--module", dir.slash() + "bin/QUORVEX.EXE",
        "--last-call",   "2025-06-01 12:00",       "--input",  input,
        "--trace",       dir.slash() + "trace.txt"};
    if (mono) arguments.push_back("--mono");
    arguments.push_back("--");
    arguments.insert(arguments.end(), module.begin(), module.end());
    std::string out, err;
    EXPECT_EQ(runQuorvex(arguments, out, err), 0) << err;
    // A visit that ends with a failure message points the sysop at the check.
    EXPECT_TRUE(err.empty() || err == kCheckHint) << err;
    return splitLines(readWholeFile(dir.slash() + "trace.txt"));
  }

  TempDir dir;
};

/// The colour caller's list of updated bulletins, 1 and 3, in the profile's colours.
const std::vector<std::string> kColourList{written("\n"),
                                           written("\x07"
                                                   "Bulletins updated: "),
                                           written("\x03"
                                                   "1"),
                                           written("\x07"
                                                   ", "
                                                   "\x03"
                                                   "3"),
                                           written("\n")};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(Startup, ReadsEverySettingFromTheProfileBesideTheModule) {
  RealBoard board;
  // AutoRead with NewOnly: the new bulletins 1 and 3 of root NEWS- one after another, with
  // the auto prompt for downloads off; the title follows.
  std::vector<std::string> trace = board.run("\n\n", {});
  std::vector<std::string> expected = joined({{R"(menu 5 "NEWS-1")"},
                                              kColourList,
                                              {written("C-AutoNX>"), R"(readLine 4 0x80 "")"},
                                              {R"(menu 5 "NEWS-3")"},
                                              kColourList,
                                              {written("C-AutoNX>"), R"(readLine 4 0x80 "")"},
                                              {written("\f")}});
  ASSERT_GE(trace.size(), expected.size());
  EXPECT_THAT(std::vector<std::string>(trace.begin(), trace.begin() + expected.size()),
              ElementsAreArray(expected));
  EXPECT_EQ(trace.back(), "return");
  EXPECT_NE(std::find(trace.begin(), trace.end(), "pause 145"), trace.end());
}

TEST(Startup, MKeepsTheMenuAndNStopsTheTitle) {
  RealBoard board;
  // D does nothing with downloads off: the menu screen is shown again.
  std::vector<std::string> trace = board.run("D\nQ\n", {"/m", "-n"});
  EXPECT_THAT(
      trace,
      ElementsAreArray(joined(
          {{written("\f"), R"(menu 5 "WELCOME")"},
           kColourList,
           {written("C-MenuNX>"), R"(readLine 4 0x80 "D")", written("\f"), R"(menu 5 "WELCOME")"},
           kColourList,
           {written("C-MenuNX>"), R"(readLine 4 0x80 "Q")", "return"}})));
}

TEST(Startup, AMonochromeCallerGetsPromptMonoAndNoListColours) {
  RealBoard board;
  std::vector<std::string> trace = board.run("Q\n", {"-M"}, true);
  EXPECT_THAT(trace,
              ElementsAreArray({written("\f"), std::string(R"(menu 5 "WELCOME")"), written("\n"),
                                written("Bulletins updated: "), written("1"), written(", 3"),
                                written("\n"), written("M-MenuNX>"),
                                std::string(R"(readLine 4 0x80 "Q")"), std::string("return")}));
}

TEST(Startup, FPicksAnotherProfile) {
  RealBoard board;
  const std::string other = board.dir.slash() + "alt/OTHER.INI";
  const std::vector<std::string> forms[] = {
      {"-F", other}, {"-F" + other}, {"/F", other}, {"/f" + other}, {"-N", "-F", other}};
  for (const auto& form : forms) {
    std::vector<std::string> trace = board.run("Q\n", form);
    // The other profile's defaults: root BLT- (so 5 is the new one), no list colours, the
    // menu with downloads on.
    std::vector<std::string> expected{
        written("\f"), R"(menu 5 "OTHER")", written("\n"),      written("Bulletins updated: "),
        written("5"),  written("\n"),       written("O-Menu>"), R"(readLine 4 0x80 "Q")"};
    ASSERT_GE(trace.size(), expected.size()) << form[0];
    EXPECT_THAT(std::vector<std::string>(trace.begin(), trace.begin() + expected.size()),
                ElementsAreArray(expected))
        << form[0];
  }
}

TEST(Startup, AMissingOtherProfileIsNotFound) {
  RealBoard board;
  std::vector<std::string> trace = board.run("\n", {"-F", board.dir.slash() + "alt/NONE.INI"});
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0],
            "write \"\\x01"
            "File not found: '\\x03" +
                board.dir.slash() + "dsp/.A*\\x01'\"");
  EXPECT_EQ(trace[1], kEnterAfterMessage);
}

TEST(Startup, RepeatedVisitsLeaveNoDescriptorOpen) {
  RealBoard board;
  RealFileSystem files;
  HostData hostData;
  hostData.displayDirectory = board.dir.slash() + "dsp/";
  hostData.user = lastCallAt(2025, 6, 1, 12, 0);
  const std::string module = board.dir.slash() + "bin/QUORVEX.EXE";
  // Warm up once, so that whatever the first visit sets up for good is counted before.
  visit(files, hostData, module, {"-M", "-N"}, "Q\n");
  int before = openDescriptors();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 30; ++i) {
    visit(files, hostData, module, {"-M", "-N"}, "Q\n");
    visit(files, hostData, module, {"-N"}, "\n\n");
    visit(files, hostData, module, {"-F", board.dir.slash() + "alt/OTHER.INI"}, "Q\n");
    visit(files, hostData, module, {"-F", board.dir.slash() + "alt"}, "\n");
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace quorvex::testing
