// Whole visits under the stand-in host with a scripted caller: how the script's lines are
// used up, and how the visit ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/memory_file_system.h"
#include "support/test_support.h"
#include "support/trace_lines.h"
#include "visit/trace.h"

namespace quorvex {
namespace {

using testing::doesNotExist;
using testing::kEnterRequest;
using testing::kWhichForm;
using testing::TempDir;
using testing::visit;
using testing::VisitResult;
using testing::written;

const char kModule[] = "/bbs/QUORVEX.EXE";
// The literal is split after \x07 because C is a hex digit: written together, the escape would
// swallow it as \x07C.
const char kPrompt[] =
    "\x07"
    "Command?";  // a profile value loses its trailing blanks

/// A board with a menu screen, bulletin 7 in both forms and bulletin 3 plain only.
MemoryFileSystem board() {
  MemoryFileSystem files;
  files.addFile("/bbs/QUORVEX.INI",
                "[General]\r\nShowFile=MENU\r\n"
                "[PromptColor]\r\nMenu=\x07"
                "Command? \r\nMenuNX=nx\r\nAuto=auto\r\nAutoNX=anx\r\n"
                "[PromptMono]\r\nMenu=mono\r\nMenuNX=nx\r\nAuto=auto\r\nAutoNX=anx\r\n");
  files.addFile("/dsp/MENU.ANS", "menu\n");
  // The two forms of bulletin 7 differ in text, so the bytes delivered by a download show which
  // one was sent. Bulletin 3 has no .ANS file, which leaves nothing to choose between.
  files.addFile("/dsp/BLT-7.ANS", "colour seven\n");
  files.addFile("/dsp/BLT-7.ASC", "plain seven\n");
  files.addFile("/dsp/BLT-3.ASC", "plain three\n");
  return files;
}

// The colour flag makes the menu prompt come from [PromptColor], the text kPrompt expects, and not
// "mono" from the other section.
HostData caller() {
  HostData hostData;
  hostData.displayDirectory = "/dsp/";
  hostData.user.userFlags = kColourTerminal;
  return hostData;
}

// Each script runs dry at a different read, and lastCall pins which one. In the last case neither
// x nor q is one of the keys A and S, so the form choice goes on waiting without asking again, and
// q does not quit from there.
TEST(ScriptedVisit, EndOfInputAtAnyReadIsAHangup) {
  struct {
    const char* input;
    std::string lastCall;  // the trace line just before "hangup"
  } cases[] = {
      {"", written(kPrompt)},           // the command prompt
      {"7\n", written(kEnterRequest)},  // the Enter wait after a bulletin
      {"99\n", doesNotExist("99")},
      {"D\n", written("\n"
                      "\x07"
                      "Enter number of bulletin to download: ")},  // digits
      {"D\n7\n", kWhichForm},                                      // the one-key choice
      {"D\n7\nx\nq\n", kWhichForm},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files = board();
    VisitResult result = visit(files, caller(), kModule, {}, c.input);
    // The index size() - 2 below is unsigned and would wrap on a shorter trace, so this has to
    // stop the test first.
    ASSERT_GE(result.trace.size(), 2u) << c.input;
    EXPECT_EQ(result.end, ModuleEnd::HungUp) << c.input;
    EXPECT_EQ(result.trace.back(), "hangup") << c.input;
    EXPECT_EQ(result.trace[result.trace.size() - 2], c.lastCall) << c.input;
    EXPECT_FALSE(result.contains("return")) << c.input;
    // Checking only the last line would miss an earlier second hangup.
    EXPECT_EQ(std::count(result.trace.begin(), result.trace.end(), "hangup"), 1) << c.input;
  }
}

TEST(ScriptedVisit, AnEnterWaitUsesUpAWholeLine) {
  MemoryFileSystem files = board();
  VisitResult result = visit(files, caller(), kModule, {}, "7\nQ\n");
  // The Q went to the Enter wait: the visit ends at the next prompt, not on Q.
  EXPECT_EQ(result.end, ModuleEnd::HungUp);
  EXPECT_TRUE(result.contains("readLine 4 0x80 \"7\""));
  EXPECT_FALSE(result.contains("readLine 4 0x80 \"Q\""));
  auto shown = std::find(result.trace.begin(), result.trace.end(), "menu 5 \"BLT-7\"");
  ASSERT_NE(shown, result.trace.end());
  // Stepping past shown is valid only because the assertion above ruled out end().
  std::vector<std::string> after(shown + 1, result.trace.end());
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[0], written(kEnterRequest));
  EXPECT_EQ(after[1], written("\f"));
  EXPECT_EQ(after[2], "menu 5 \"MENU\"");
  EXPECT_EQ(after.back(), "hangup");
}

TEST(ScriptedVisit, QuitReturnsToTheHost) {
  MemoryFileSystem files = board();
  VisitResult result = visit(files, caller(), kModule, {}, "q\n");
  EXPECT_EQ(result.end, ModuleEnd::Returned);
  EXPECT_EQ(result.trace.back(), "return");
  EXPECT_FALSE(result.contains("hangup"));
}

TEST(ScriptedVisit, ADownloadIsDeliveredIntoTheDownloadFolder) {
  MemoryFileSystem files = board();
  TempDir downloads;
  // D asks for a number and 7 answers it. At the one-key choice the z's and the blank are passed
  // over until s counts as S, the plain form, hence BLT-7.ASC. Q is then left for the command
  // prompt, so the visit returns.
  VisitResult result = visit(files, caller(), kModule, {}, "D\n7\nzzz s\nQ\n", downloads.path);
  EXPECT_TRUE(result.contains("readLine 4 0x83 \"7\""));
  EXPECT_TRUE(result.contains("waitForKey \"AS\" \"S\""));
  EXPECT_TRUE(result.contains("menu 32 \"/F=/dsp/BLT-7.ASC\""));
  EXPECT_EQ(testing::readWholeFile(downloads.slash() + "BLT-7.ASC"), "plain seven\n");
  EXPECT_NE(result.notices.find("Sent BLT-7.ASC"), std::string::npos) << result.notices;
  // The delivery notice goes to the host's notices, apart from the screen.
  EXPECT_EQ(result.screen.find("Sent"), std::string::npos);
  EXPECT_EQ(result.trace.back(), "return");
}

TEST(ScriptedVisit, WithoutADownloadFolderTheCallerIsToldAndTheMenuGoesOn) {
  MemoryFileSystem files = board();
  // With only a plain form there is no A or S question, so the script has no line for one. Q
  // therefore reaches the command prompt, which the 0x80 read below confirms; the download number
  // is read with 0x83.
  VisitResult result = visit(files, caller(), kModule, {}, "D\n3\nQ\n");
  EXPECT_TRUE(result.contains("menu 32 \"/F=/dsp/BLT-3.ASC\""));
  EXPECT_EQ(result.notices,
            "Downloads are not set up on this host: /dsp/BLT-3.ASC was not sent.\n");
  EXPECT_TRUE(result.contains("readLine 4 0x80 \"Q\""));
  EXPECT_EQ(result.trace.back(), "return");
}

}  // namespace
}  // namespace quorvex
