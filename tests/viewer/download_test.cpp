// D at the menu: the number question, the choice between the two files, and the send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/real_file_system.h"
#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// Both literals form one trace line, with the control bytes spelled as the trace spells them.
const char kQuestion[] = R"(write "\x0a\x07)"
                         R"(Enter number of bulletin to download: ")";
// One download from the menu: the files on the board, what the caller types, and the trace lines
// that must result.
struct DownloadCase {
  const char* what;
  std::vector<const char*> files;
  const char* input;  // after the D line: the number, then whatever the download asks
  Lines lines;        // after the D prompt, up to the menu screen shown again
};

/// Names the case in failure reports.
void PrintTo(const DownloadCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

// Empty, as it just carries the parameter to the test below.
class Download : public ::testing::TestWithParam<DownloadCase> {};

// The whole trace is compared, so the input must fit exactly. If the download read a line too few
// or too many, the menu would get the wrong line in place of Q and the trace would differ. This is
// why the cases that end in a message have an extra empty line in their input, and those that send
// a file do not.
TEST_P(Download, AsksSendsOrExplains) {
  const DownloadCase& c = GetParam();
  Board board;
  for (const char* name : c.files) board.add(name, true);
  VisitResult result = board.run(std::string("D\n") + c.input + "Q\n");
  EXPECT_THAT(result.trace,
              ElementsAreArray(cat({menuScreen(), prompt("C-Menu>", "D"), c.lines, menuScreen(),
                                    prompt("C-Menu>", "Q"), closingScreen()})))
      << c.what;
}

// Two refusals must be kept apart. A number whose entry is Absent, or that lies above the table as
// 999 does, gets doesNotExist. A number with an entry but neither an .ANS nor an .ASC file gets
// notFound, as with BLT-7.A01. The choice between A and S is asked when both files are there, and
// a small letter comes back as a capital.
INSTANTIATE_TEST_SUITE_P(
    Cases, Download,
    ::testing::Values(
        DownloadCase{"colour file only",
                     {"BLT-7.ANS"},
                     "7\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", R"(menu 32 "/F=/bbs/disp/BLT-7.ANS")"}},
        DownloadCase{"plain file only",
                     {"BLT-7.ASC"},
                     "7\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", R"(menu 32 "/F=/bbs/disp/BLT-7.ASC")"}},
        // The name is formed as the module spells it; the file system finds it in any case.
        DownloadCase{"lower-case file",
                     {"blt-7.ans"},
                     "7\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", R"(menu 32 "/F=/bbs/disp/BLT-7.ANS")"}},
        DownloadCase{"both, A chooses colour",
                     {"BLT-7.ANS", "BLT-7.ASC"},
                     "7\nA\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", kWhichForm, R"(waitForKey "AS" "A")",
                      R"(menu 32 "/F=/bbs/disp/BLT-7.ANS")"}},
        DownloadCase{"both, s chooses plain",
                     {"BLT-7.ANS", "BLT-7.ASC"},
                     "7\ns\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", kWhichForm, R"(waitForKey "AS" "S")",
                      R"(menu 32 "/F=/bbs/disp/BLT-7.ASC")"}},
        DownloadCase{"both, other keys are passed over",
                     {"BLT-12.ANS", "BLT-12.ASC"},
                     "12\nxyz\n\na\n",
                     {kQuestion, R"(readLine 4 0x83 "12")", kWhichForm, R"(waitForKey "AS" "A")",
                      R"(menu 32 "/F=/bbs/disp/BLT-12.ANS")"}},
        DownloadCase{"only a file such as .A01",
                     {"BLT-7.A01"},
                     "7\n\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", notFound("7")}},
        DownloadCase{"absent bulletin",
                     {"BLT-7.ANS"},
                     "5\n\n",
                     {kQuestion, R"(readLine 4 0x83 "5")", doesNotExist("5")}},
        DownloadCase{"above the table",
                     {"BLT-7.ANS"},
                     "999\n\n",
                     {kQuestion, R"(readLine 4 0x83 "999")", doesNotExist("999")}},
        DownloadCase{"nothing typed",
                     {"BLT-7.ANS"},
                     "\n\n",
                     {kQuestion, R"(readLine 4 0x83 "")", doesNotExist("0")}},
        // The number question takes digits only, so letters read as nothing.
        DownloadCase{"letters typed",
                     {"BLT-7.ANS"},
                     "abc\n\n",
                     {kQuestion, R"(readLine 4 0x83 "")", doesNotExist("0")}},
        DownloadCase{"digits after letters",
                     {"BLT-7.ANS"},
                     "x7\n",
                     {kQuestion, R"(readLine 4 0x83 "7")", R"(menu 32 "/F=/bbs/disp/BLT-7.ANS")"}},
        // Entry 0 exists through BLT-X, but it has no file of its own.
        DownloadCase{"bulletin zero recorded",
                     {"BLT-X.ANS"},
                     "\n\n",
                     {kQuestion, R"(readLine 4 0x83 "")", notFound("0")}}));

// The directory has 126 characters and the root name 95, so with 3.ASC the path is 226 long and
// must come through whole. As bulletin 3 has no .ANS file, no choice is asked and D, 3 and Q are
// enough input.
TEST(Download, ALongRootNameAndDirectoryAreNeverCut) {
  Board board;
  const std::string directory = "/bbs/" + std::string(120, 'd') + "/";
  const std::string root = "Sub\\" + std::string(90, 'r') + "-";
  board.hostData.displayDirectory = directory;
  // The display directory was just replaced, so the menu screen has to be put in the new one.
  board.files.addFile(directory + "MENU.ANS", "menu");
  board.files.addFile(directory + root + "3.ASC", "three", kNewDate);
  board.general += "RootName=" + root + "\n";
  // Looks for the send line alone; the rest of the trace is left to the cases above.
  VisitResult result = board.run("D\n3\nQ\n");
  EXPECT_TRUE(result.contains("menu 32 " + quoteTrace("/F=" + directory + root + "3.ASC")));
}

// Runs on real directories, with the download directory passed as the last argument of visit.
// Sending a file must leave a copy there under its own name.
TEST(Download, TheChosenFileIsDeliveredWhole) {
  TempDir display, downloads;
  display.write("MENU.ANS", "menu");
  display.write("BLT-4.ANS", "\x1b[1mcolour\x1b[0m");
  display.write("BLT-4.ASC", "plain text");
  // The profile sits in the display directory itself, because the module path given below points
  // there too.
  display.write("QUORVEX.INI", std::string("[General]\nShowFile=MENU\n") + kColourPrompts);
  HostData hostData;
  hostData.displayDirectory = display.slash();
  hostData.user = lastCallAt(2024, 1, 1, 0, 0);
  RealFileSystem files;
  VisitResult result =
      visit(files, hostData, display.slash() + "QUORVEX.EXE", {}, "D\n4\nS\nQ\n", downloads.path);
  EXPECT_TRUE(result.contains("menu 32 " + quoteTrace("/F=" + display.slash() + "BLT-4.ASC")));
  // The two files differ in content, so this also proves that S picked the plain one: the .ANS
  // text would bring its escape sequences along.
  EXPECT_EQ(readWholeFile(downloads.slash() + "BLT-4.ASC"), "plain text");
}

}  // namespace
}  // namespace quorvex::testing
