// What the stand-in host puts on the caller's screen: display files (menu function 5) and
// the module's own texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "caller/screen_bytes.h"
#include "host/real_file_system.h"
#include "support/name_swapper.h"
#include "support/test_support.h"
#include "support/unprivileged.h"
#include "visit/standin_host.h"

namespace quorvex {
namespace {

using testing::CallerStreams;
using testing::CapturedStream;
using testing::TempDir;

// The two forms differ in their first line, so the screen shows which one was picked. Their bare
// line feeds also show that each becomes CR LF on the way out.
const char kColourFile[] = "\x1b[1;31mRED\x1b[0m\nline 2\n";
const char kPlainFile[] = "plain\nline 2\n";

/// A stand-in host for one caller over a real display directory, with its trace kept.
struct HostOnDirectory {
  // The log callback captures this, so the object must stay where it was built and not be copied
  // or moved.
  HostOnDirectory(const TempDir& dir, bool colour, const std::string& keys = "") : streams(keys) {
    hostData.displayDirectory = dir.slash();
    hostData.user.userFlags = colour ? kColourTerminal : 0;
    trace.file = traceText.file;
    host.log = [this](const LogText& text) { logged += text.text() + "\n"; };
  }
  std::vector<std::string> traceLines() { return testing::splitLines(traceText.text()); }

  CallerStreams streams;
  RealFileSystem files;
  HostData hostData;
  CapturedStream traceText;
  Trace trace;
  // The host is built before the constructor's body fills in hostData and trace, so those settings
  // count only because it works on these very objects.
  StandinHost host{streams.caller, files, hostData, trace};
  std::string logged;  // the sysop's log
};

TEST(MenuFunctionFive, PicksTheFormThatSuitsTheCallersTerminal) {
  struct {
    bool colour;
    bool hasColourFile;
    bool hasPlainFile;
    const char* screen;
  } cases[] = {
      {true, true, true, "\x1b[1;31mRED\x1b[0m\r\nline 2\r\n"},
      {true, false, true, "plain\r\nline 2\r\n"},
      {true, true, false, "\x1b[1;31mRED\x1b[0m\r\nline 2\r\n"},
      {true, false, false, ""},
      {false, true, true, "plain\r\nline 2\r\n"},
      {false, false, true, "plain\r\nline 2\r\n"},
      // A monochrome caller shown the colour form gets it without its escape sequences.
      {false, true, false, "RED\r\nline 2\r\n"},
      {false, false, false, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Letter case on disk differs from the base name the module asks for.
    if (c.hasColourFile) dir.write("blt-7.ans", kColourFile);
    if (c.hasPlainFile) dir.write("Blt-7.Asc", kPlainFile);
    HostOnDirectory run(dir, c.colour);
    run.host.runMenuFunction(kShowDisplayFile, "BLT-7");
    EXPECT_EQ(run.streams.screen.text(), c.screen)
        << "colour " << c.colour << " .ANS " << c.hasColourFile << " .ASC " << c.hasPlainFile;
    // The host's own output gets no trace line.
    EXPECT_EQ(run.traceLines(), std::vector<std::string>{"menu 5 \"BLT-7\""});
  }
}

// In the second case the existing CR LF pairs stay as they are, and only the bare line feed after
// "two" gains a CR. In the third, a backslash separates folders and letter case is ignored in the
// folder as well as in the file name.
TEST(MenuFunctionFive, ShowsTheFileAsTheScreenNeedsIt) {
  struct {
    const char* what;
    const char* file;
    std::string content;
    const char* baseName;
    const char* screen;
  } cases[] = {
      {"stops at the first Ctrl-Z, so a SAUCE record never shows", "MENU.ASC",
       "Menu\n\x1a"
       "SAUCE00 title\n\x1a"
       " more",
       "MENU", "Menu\r\n"},
      {"keeps DOS line ends single", "MENU.ASC", "one\r\ntwo\nthree\r\n", "MENU",
       "one\r\ntwo\r\nthree\r\n"},
      {"finds files in a folder of the display directory", "BULL/b-1.ans", "one\n", "bull\\B-1",
       "one\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write(c.file, c.content);
    HostOnDirectory run(dir, true);
    run.host.runMenuFunction(kShowDisplayFile, c.baseName);
    EXPECT_EQ(run.streams.screen.text(), c.screen) << c.what;
  }
}

TEST(MenuFunctionFive, ALinkIsFollowedOnlyAsFarAsTheDisplayDirectory) {
  TempDir dir, elsewhere;
  dir.write("BLT-1.ASC", "one\n");
  std::string secret = elsewhere.write("PASSWD.ASC", "root:x:0:0\n");
  // This link names its target absolutely and leads out, while the next one is relative and stays
  // inside. The third links a whole folder, so the file asked for is an ordinary one and only the
  // path to it leaves the directory.
  ASSERT_EQ(symlink(secret.c_str(), (dir.slash() + "BLT-9.ASC").c_str()), 0);
  ASSERT_EQ(symlink("BLT-1.ASC", (dir.slash() + "BLT-8.ASC").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.path.c_str(), (dir.slash() + "OUT").c_str()), 0);
  struct {
    const char* baseName;
    const char* screen;
    bool refused;
  } cases[] = {
      {"BLT-8", "one\r\n", false},
      {"BLT-9", "", true},
      {"OUT/PASSWD", "", true},  // through a linked folder
  };
  for (const auto& c : cases) {
    HostOnDirectory run(dir, false);
    run.host.runMenuFunction(kShowDisplayFile, c.baseName);
    EXPECT_EQ(run.streams.screen.text(), c.screen) << c.baseName;
    // The log is compared in both directions: a refused link has to be reported, and the permitted
    // one must not be.
    EXPECT_EQ(
        run.logged.find("refused: it lies outside the display directory") != std::string::npos,
        c.refused)
        << c.baseName << ": " << run.logged;
  }
}

// The name is swapped between the check and the open, many times a second: what is shown is
// only ever the file inside.
TEST(MenuFunctionFive, ANameSwappedToALinkOutsideNeverShowsWhatLiesOutside) {
  TempDir dir, elsewhere;
  std::string inside = dir.write("INSIDE.TXT", "inside\n");
  std::string outside = elsewhere.write("USERS.DB", "secret hashes\n");
  // A hard link makes the bulletin a second name for the inside file, so there is a valid file to
  // show before the first swap.
  ASSERT_EQ(link(inside.c_str(), (dir.slash() + "BLT-9.ASC").c_str()), 0);
  int shown = 0;
  {
    testing::NameSwapper swapper(dir.slash() + "BLT-9.ASC", inside, outside);
    // Until the file inside has been shown too, within a generous bound for a busy machine.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Going on until there are 3000 views, 100 swaps and one successful showing keeps a slow
    // swapper from making the test pass without any real race. The time limit ends the loop even
    // if one of these is never reached.
    for (int view = 0; (view < 3000 || swapper.swaps() < 100 || shown == 0) &&
                       std::chrono::steady_clock::now() < until;
         ++view) {
      HostOnDirectory run(dir, false);
      run.host.runMenuFunction(kShowDisplayFile, "BLT-9");
      std::string screen = run.streams.screen.text();
      ASSERT_EQ(screen.find("secret"), std::string::npos) << "view " << view;
      // An empty screen is accepted and not counted, since a view that meets the outside link is
      // refused. The comparison adds 1 only for the complete inside text.
      shown += screen == "inside\r\n";
    }
  }
  // Without this check, a host that refused every view would pass.
  EXPECT_GT(shown, 0);
}

// Root reads every file whatever its mode, so as root the case runs as the user nobody.
TEST(MenuFunctionFive, AnUnreadableFileShowsNothingAndIsLoggedOnceAVisit) {
  ASSERT_EQ(testing::whyNotUnprivileged(), std::nullopt);
  TempDir dir;
  std::string locked = dir.write("BLT-2.ASC", "two\n");
  // Mode 0 takes away every permission, so the file is still listed by name but opening it is
  // denied.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::optional<std::string> seen = testing::runUnprivileged([&] {
    std::string seen;
    for (int visit = 1; visit <= 2; ++visit) {
      // A new host stands for a new visit, so the memory of what was already logged has to belong
      // to the host: the second visit reports the file again.
      HostOnDirectory run(dir, false);
      run.host.runMenuFunction(kShowDisplayFile, "BLT-2");
      // The second request spells the name in other letter case and must add no line, so the limit
      // of one report goes by the file and not by the spelling asked for.
      run.host.runMenuFunction(kShowDisplayFile, "blt-2");
      seen +=
          "visit " + std::to_string(visit) + " [" + run.streams.screen.text() + "] " + run.logged;
    }
    return seen;
  });
  // The result is optional, so a run that gives no value also fails this comparison.
  EXPECT_EQ(seen,
            "visit 1 [] cannot read BLT-2.ASC: permission denied\n"
            "visit 2 [] cannot read BLT-2.ASC: permission denied\n");
}

// Bytes 1, 3 and 7 choose the error, highlight and normal colours, and a monochrome caller gets
// the text without them. The form feed clears the screen for both kinds of caller.
TEST(StandinHostWrite, TurnsTheHostsControlBytesIntoScreenBytes) {
  // The literals are split because a \x escape takes in all the hex digits that follow: "\x01Err"
  // would begin with the single byte \x01E.
  struct {
    std::string text;
    bool colour;
    std::string screen;
  } cases[] = {
      {"\x01"
       "Err"
       "\x03"
       "Hi"
       "\x07"
       "Norm",
       true, std::string(kAnsiError) + "Err" + kAnsiHighlight + "Hi" + kAnsiNormal + "Norm"},
      {"\x01"
       "Err"
       "\x03"
       "Hi"
       "\x07"
       "Norm",
       false, "ErrHiNorm"},
      {"\fTop", true, std::string(kAnsiClear) + "Top"},
      {"\fTop", false, std::string(kAnsiClear) + "Top"},
      {"one\ntwo\n", false, "one\r\ntwo\r\n"},
      {"a\tb", true, "a\tb"},  // only a final TAB waits
      {"\xc4\xcd", true, "\xc4\xcd"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    HostOnDirectory run(dir, c.colour, "untouched\n");
    run.host.write(c.text);
    EXPECT_EQ(run.streams.screen.text(), c.screen) << quoteTrace(c.text);
    EXPECT_EQ(run.traceLines(), std::vector<std::string>{"write " + quoteTrace(c.text)});
    // The waiting line must still be there, which shows that none of these texts made the host
    // read input.
    EXPECT_EQ(run.streams.caller.nextLine(), "untouched") << quoteTrace(c.text);
  }
}

// The wait uses up the line "Q", so the readLine that follows gets "next". The TAB appears in the
// trace as \x09 but never on the screen.
TEST(StandinHostWrite, AFinalTabWaitsForOneLineAndIsNotShown) {
  TempDir dir;
  HostOnDirectory run(dir, true, "Q\nnext\n");
  run.host.write(
      "\x07"
      "Press ["
      "\x03"
      "Enter"
      "\x07"
      "] to continue...\t");
  EXPECT_EQ(run.streams.screen.text(), std::string(kAnsiNormal) + "Press [" + kAnsiHighlight +
                                           "Enter" + kAnsiNormal + "] to continue...");
  EXPECT_EQ(run.traceLines(), std::vector<std::string>{"write \"\\x07Press [\\x03"
                                                       "Enter\\x07] to continue...\\x09\""});
  EXPECT_EQ(run.host.readLine(4, kLineAnyText), "next");
}

// Input that does not fit is skipped: "x12" read as digits gives "12", and of the keys "zs" the z
// is not in the set, so the s answers as a capital S.
TEST(StandinHost, TracesEveryServiceCall) {
  TempDir dir;
  HostOnDirectory run(dir, true, "x12\nzs\n");
  run.host.writeText("%d%c", 7, 'Q');
  run.host.writeChar('"');
  EXPECT_EQ(run.host.readLine(4, kLineDigits), "12");
  EXPECT_EQ(run.host.waitForKey("AS"), 'S');
  run.host.setCursor(20, 10);
  run.host.setColour(15);
  run.host.pause(145);
  run.host.runMenuFunction(kShowDisplayFile, "NONE");
  EXPECT_EQ(run.traceLines(),
            (std::vector<std::string>{"write \"7Q\"", "write \"\\\"\"", "readLine 4 0x83 \"12\"",
                                      "waitForKey \"AS\" \"S\"", "cursor 20 10", "colour 15",
                                      "pause 145", "menu 5 \"NONE\""}));
  // The screen holds only written text, the cursor move and the colour. The typed input, the pause
  // and the request for an absent file add no bytes.
  EXPECT_EQ(run.streams.screen.text(), "7Q\"" + cursorTo(20, 10) + sgrForAttribute(15));
}

TEST(StandinHost, MonochromeCallersGetNoColourSequences) {
  TempDir dir;
  HostOnDirectory run(dir, false);
  run.host.setColour(15);
  run.host.write(
      "\x03"
      "x");
  EXPECT_EQ(run.streams.screen.text(), "x");
  // The colour call is traced although it sends nothing, so the trace records what was asked for
  // and not what the terminal received.
  EXPECT_EQ(run.traceLines(), (std::vector<std::string>{"colour 15", "write \"\\x03x\""}));
}

}  // namespace
}  // namespace quorvex
