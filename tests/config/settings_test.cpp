// The settings loader through whole visits: its two failures, the prompt section a caller
// gets, the list colours, and the default profile path.
#include "config/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "config_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs whole visits on a ConfigBoard and compares the trace of what was written, shown and read
// with the expected lines. A test arranges profile and bulletin files on the board, calls run with
// the caller's typed input and the command line arguments, and examines the VisitResult. The
// tables cover runs that end with a message and the look of the updated-bulletins list; single
// tests cover defaults, long values and letter case. The replaceExtension test at the end needs no
// board.
const std::string kFullGeneral =
    "[General]\nNewOnly=False\nListNew=False\nNoXfer=False\nRootName=BLT-\nShowFile=MENU\n"
    "AutoRead=False\n";

// The arrange function changes a fresh board before the run, so a row can leave out or replace any
// part of the setup. The message is compared with the very first trace line, so nothing may be
// written before it.
struct FailureCase {
  const char* what;
  std::function<void(ConfigBoard&)> arrange;
  std::vector<std::string> arguments;
  std::string message;  // the trace line of the message
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, EndsTheRunWithItsMessageAndAnEnterRequest) {
  const FailureCase& c = GetParam();
  ConfigBoard board;
  c.arrange(board);
  VisitResult result = board.run("\n", c.arguments);
  // Three lines are the least that the checks below need: the message, the Enter request and the
  // final return. The assertion stops the test before it indexes a shorter trace.
  ASSERT_GE(result.trace.size(), 3u);
  EXPECT_EQ(result.trace[0], c.message);
  EXPECT_EQ(result.trace[1], kEnterAfterMessage);
  EXPECT_EQ(result.trace.back(), "return");
  EXPECT_TRUE(showedClosingScreen(result));
  // The configured menu must not appear: a failed load ends the visit before any screen of the
  // viewer's own.
  EXPECT_FALSE(result.contains(R"(menu 5 "MENU")"));
}

// Spelled as the trace shows them, so the bytes are checked apart from the trace's quoting.
const std::string kNoScreen = R"(write "\x01)"
                              R"(File not found: '\x03/bbs/disp/.A*\x01'")";
// In a raw string \x01 is four visible characters, just as the trace prints a control byte. The
// pattern is the display directory, the ShowFile name and ".A*".
const std::string kNoMenu = R"(write "\x01)"
                            R"(File not found: '\x03/bbs/disp/MENU.A*\x01'")";

std::string promptMissing(const char* key) {
  return written(std::string("Prompt not defined: '") + key + "'");
}

// Rows with kNoMenu or kNoScreen fail on the menu screen, the others on the first prompt found
// missing. An empty profile gives the same message as an absent one, because ShowFile is then
// empty and the pattern shrinks to "/bbs/disp/.A*".
INSTANTIATE_TEST_SUITE_P(
    Messages, Failure,
    ::testing::Values(
        FailureCase{"no profile", [](ConfigBoard&) {}, {}, kNoScreen},
        FailureCase{"empty profile", [](ConfigBoard& b) { b.profile(""); }, {}, kNoScreen},
        FailureCase{"profile is a directory",
                    [](ConfigBoard& b) { b.files.addDirectory(kProfilePath); },
                    {},
                    kNoScreen},
        FailureCase{"menu screen missing",
                    [](ConfigBoard& b) {
                      // The board starts with a MENU screen that other tests rely on. Clearing
                      // comes first so that it removes only these starting files and not what the
                      // case adds next.
                      b.files.entries.clear();
                      b.profile(kFullGeneral + kColourPrompts);
                    },
                    {},
                    kNoMenu},
        FailureCase{"menu screen is a directory",
                    [](ConfigBoard& b) {
                      b.files.entries.clear();
                      // The name fits MENU.A*, but a directory does not count as a screen.
                      b.files.addDirectory("/bbs/disp/MENU.ANS");
                      b.profile(kFullGeneral + kColourPrompts);
                    },
                    {},
                    kNoMenu},
        FailureCase{"only a menu screen of another extension",
                    [](ConfigBoard& b) {
                      b.files.entries.clear();
                      b.files.addFile("/bbs/disp/MENU.TXT", "x");
                      b.profile(kFullGeneral + kColourPrompts);
                    },
                    {},
                    kNoMenu},
        FailureCase{"AutoRead true but M given",
                    [](ConfigBoard& b) {
                      b.files.entries.clear();
                      // A new bulletin is there, so AutoRead alone would have something to read.
                      // With -M the menu is needed again, and its missing screen ends the run.
                      b.add("BLT-1.ANS", true);
                      b.profile("[General]\nShowFile=MENU\nAutoRead=True\n" + kColourPrompts);
                    },
                    {"-M"},
                    kNoMenu},
        FailureCase{"menu screen checked before the prompts",
                    [](ConfigBoard& b) {
                      b.files.entries.clear();
                      // Both the screen and the prompts are missing here, so the message shows
                      // which check comes first.
                      b.profile("[General]\nShowFile=MENU\n");
                    },
                    {},
                    kNoMenu},
        FailureCase{"ShowFile with printf conversions",
                    [](ConfigBoard& b) { b.profile("[General]\nShowFile=%s%n%d\n"); },
                    {},
                    written("\x01"
                            "File not found: '"
                            "\x03"
                            "/bbs/disp/%s%n%d.A*"
                            "\x01"
                            "'")},
        FailureCase{"every General key, no prompt sections",
                    [](ConfigBoard& b) { b.profile(kFullGeneral); },
                    {},
                    promptMissing("Menu")},
        FailureCase{"colour caller, only PromptMono",
                    [](ConfigBoard& b) { b.profile(kFullGeneral + kMonoPrompts); },
                    {},
                    promptMissing("Menu")},
        FailureCase{"MenuNX missing",
                    [](ConfigBoard& b) {
                      b.profile(kFullGeneral + "[PromptColor]\nMenu=a\nAuto=c\nAutoNX=d\n");
                    },
                    {},
                    promptMissing("MenuNX")},
        FailureCase{"Auto missing, AutoNX present",
                    [](ConfigBoard& b) {
                      // AutoNX does not stand in for Auto, although both names begin alike.
                      b.profile(kFullGeneral + "[PromptColor]\nMenu=a\nMenuNX=b\nAutoNX=d\n");
                    },
                    {},
                    promptMissing("Auto")},
        FailureCase{"AutoNX missing after list colours were kept",
                    [](ConfigBoard& b) {
                      // The list colours and three prompts have already been read as long strings
                      // when the last prompt turns out to be missing, so the run ends with a
                      // half-filled set of settings.
                      b.profile(kFullGeneral + "[ListColor]\nText=" + std::string(200, 't') +
                                "\nNumbers=" + std::string(200, 'n') + "\n[PromptColor]\nMenu=" +
                                std::string(300, 'a') + "\nMenuNX=" + std::string(300, 'b') +
                                "\nAuto=" + std::string(300, 'c') + "\n");
                    },
                    {},
                    promptMissing("AutoNX")},
        FailureCase{"prompts under an indented header",
                    [](ConfigBoard& b) { b.profile(kFullGeneral + "  " + kColourPrompts); },
                    {},
                    promptMissing("Menu")},
        FailureCase{"prompts in a later section",
                    [](ConfigBoard& b) {
                      // [PromptColor] exists but is empty. The next header ends the search, so the
                      // complete set under [Other] is not used.
                      b.profile(kFullGeneral +
                                "[PromptColor]\n[Other]\nMenu=a\nMenuNX=b\n"
                                "Auto=c\nAutoNX=d\n");
                    },
                    {},
                    promptMissing("Menu")}));

TEST(Failure, AMonochromeCallerWithOnlyPromptColorGetsTheMessageWithoutTheTitle) {
  ConfigBoard board;
  board.mono();
  board.profile(kFullGeneral + kColourPrompts);
  VisitResult result = board.run("\n");
  // ElementsAre compares the whole trace, so an extra closing screen between the Enter request and
  // the return would fail.
  EXPECT_THAT(result.trace, ElementsAre(promptMissing("Menu"), kEnterAfterMessage, "return"));
}

TEST(PromptSection, AMonochromeCallerRunsWithOnlyPromptMono) {
  ConfigBoard board;
  board.mono();
  board.profile(kFullGeneral + kMonoPrompts);
  VisitResult result = board.run("Q\n");
  EXPECT_THAT(result.trace, ElementsAre(written("\f"), R"(menu 5 "MENU")", written("\n"),
                                        written("M-Menu>"), R"(readLine 4 0x80 "Q")", "return"));
}

// Every row has both prompt sections in the profile, and the C- or M- at the start of a prompt
// tells which one was read. NoXfer, given as True or 1, switches from Menu to MenuNX.
TEST(PromptSection, EachTerminalGetsItsOwnPrompts) {
  struct {
    bool colour;
    std::string general;
    const char* prompt;
  } cases[] = {{true, kFullGeneral, "C-Menu>"},
               {false, kFullGeneral, "M-Menu>"},
               {true, "[General]\nShowFile=MENU\nNoXfer=True\n", "C-MenuNX>"},
               {false, "[General]\nShowFile=MENU\nNoXfer=1\nListNew=0\n", "M-MenuNX>"}};
  for (const auto& c : cases) {
    ConfigBoard board;
    if (!c.colour) board.mono();
    board.profile(c.general + kMonoPrompts + kColourPrompts);
    VisitResult result = board.run("Q\n", {"-N"});
    EXPECT_TRUE(result.contains(written(c.prompt))) << c.prompt;
  }
}

// The list member holds only the lines of the bulletin list; the test itself adds the screen
// before it and the prompt after it.
struct ListCase {
  const char* what;
  bool colour;
  std::string listColor;  // the ListColor section, or nothing
  bool anyNew;
  std::vector<std::string> list;  // the trace lines of the updated-bulletins list
};

void PrintTo(const ListCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class ListColours : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListColours, PrefixTheListOnlyForColourCallers) {
  const ListCase& c = GetParam();
  ConfigBoard board;
  if (!c.colour) board.mono();
  // Bulletins 1 and 3 follow anyNew while 2 stays old, so a list with news reads "1" and ", 3".
  // The gap shows that old bulletins are left out, and the .ASC file that both extensions are
  // counted.
  board.add("BLT-1.ANS", c.anyNew);
  board.add("BLT-2.ANS", false);
  board.add("BLT-3.ASC", c.anyNew);
  board.profile("[General]\nShowFile=MENU\n" + c.listColor + kColourPrompts + kMonoPrompts);
  VisitResult result = board.run("Q\n", {"-N"});
  // The expected trace is put together in the order of the visit: clear the screen, show the menu,
  // list the bulletins, prompt, read the answer.
  std::vector<std::string> expected{written("\f"), R"(menu 5 "MENU")", written("\n")};
  expected.insert(expected.end(), c.list.begin(), c.list.end());
  expected.push_back(written(c.colour ? "C-Menu>" : "M-Menu>"));
  expected.push_back(R"(readLine 4 0x80 "Q")");
  expected.push_back("return");
  EXPECT_THAT(result.trace, ElementsAreArray(expected));
}

// The # after the colour byte in Numbers makes that prefix visible in the output. The literal is
// split because a hex escape takes in every hex digit that follows it.
const std::string kListColor =
    "[ListColor]\nText="
    "\x07"
    "\nNumbers="
    "\x03"
    "#\n";

// A separator takes the Text prefix and the number after it the Numbers prefix, so the second
// entry is \x07, then ", ", then \x03#3. "None." is coloured as a number. The row with %s%n
// expects those characters unchanged, so a prefix must not be used as a format string.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListColours,
    ::testing::Values(
        ListCase{"colour caller",
                 true,
                 kListColor,
                 true,
                 {written("\x07"
                          "Bulletins updated: "),
                  written("\x03"
                          "#1"),
                  written("\x07"
                          ", "
                          "\x03"
                          "#3"),
                  written("\n")}},
        ListCase{"colour caller, nothing new",
                 true,
                 kListColor,
                 false,
                 {written("\x07"
                          "Bulletins updated: "),
                  written("\x03"
                          "#None.\n")}},
        ListCase{"monochrome caller with ListColor",
                 false,
                 kListColor,
                 true,
                 {written("Bulletins updated: "), written("1"), written(", 3"), written("\n")}},
        ListCase{"monochrome caller, nothing new",
                 false,
                 kListColor,
                 false,
                 {written("Bulletins updated: "), written("None.\n")}},
        ListCase{"colour caller without ListColor",
                 true,
                 "",
                 true,
                 {written("Bulletins updated: "), written("1"), written(", 3"), written("\n")}},
        ListCase{"colour caller with only Numbers",
                 true,
                 "[ListColor]\nNumbers="
                 "\x03"
                 "\n",
                 true,
                 {written("Bulletins updated: "),
                  written("\x03"
                          "1"),
                  written(", "
                          "\x03"
                          "3"),
                  written("\n")}},
        ListCase{"colour caller, empty Text",
                 true,
                 "[ListColor]\nText=\nNumbers=%s%n\n",
                 true,
                 {written("Bulletins updated: "), written("%s%n1"), written(", %s%n3"),
                  written("\n")}}));

TEST(Defaults, AProfileWithOnlyTheScreenAndPromptsTakesEveryDefault) {
  ConfigBoard board;
  board.add("BLT-4.ANS", true);
  board.profile("[General]\nShowFile=MENU\n" + kColourPrompts);
  // The input is spent in three steps: 4 opens the bulletin, the empty line answers the wait after
  // it, and Q leaves. The list shows 4 again on the way back to the menu.
  VisitResult result = board.run("4\n\nQ\n", {"-N"});
  // ListNew on, RootName BLT-, NoXfer off (Menu prompt), AutoRead off (the menu shows).
  EXPECT_THAT(
      result.trace,
      ElementsAre(written("\f"), R"(menu 5 "MENU")", written("\n"), written("Bulletins updated: "),
                  written("4"), written("\n"), written("C-Menu>"), R"(readLine 4 0x80 "4")",
                  written("\f"), R"(menu 5 "BLT-4")", kEnterWait, written("\f"), R"(menu 5 "MENU")",
                  written("\n"), written("Bulletins updated: "), written("4"), written("\n"),
                  written("C-Menu>"), R"(readLine 4 0x80 "Q")", "return"));
}

TEST(Values, LongTextsAreKeptWhole) {
  ConfigBoard board;
  std::string root = "VERYLONGBULLETINROOT-";
  std::string prompt = std::string(1000, 'p') +
                       "\x03"
                       ">";
  board.files.addFile("/bbs/disp/WELCOMESCREEN.ASC", "menu");
  // The bulletin is not new, yet typing its number still opens it.
  board.add(root + "5.ANS", false);
  board.profile("[General]\nListNew=False\nShowFile=WELCOMESCREEN\nRootName=" + root +
                "\n[PromptColor]\nMenu=" + prompt + "\nMenuNX=b\nAuto=c\nAutoNX=d\n");
  VisitResult result = board.run("5\n\nQ\n", {"-N"});
  EXPECT_TRUE(result.contains(R"(menu 5 "WELCOMESCREEN")"));
  EXPECT_TRUE(result.contains(written(prompt)));
  EXPECT_TRUE(result.contains("menu 5 \"" + root + "5\""));
}

TEST(Values, ALongLineHidesNoKeyInItsTail) {
  ConfigBoard board;
  // With a new bulletin on the board, a wrongly recognised AutoRead would show up as BLT-1 being
  // displayed in place of the menu.
  board.add("BLT-1.ANS", true);
  // Lines of several kilobytes with AutoRead=True at and around column 254: a reader that
  // cut lines there would take a tail for a key and read the bulletins instead of the menu.
  std::string general = "[General]\nListNew=False\n";
  // "Note=" takes 5 characters, so column - 5 x's put AutoRead exactly at offset column. For 254
  // that is 5 + 249. The eleven lines cover a cut a few characters to either side.
  for (int column = 250; column <= 260; ++column) {
    general +=
        "Note=" + std::string(column - 5, 'x') + "AutoRead=True" + std::string(4000, 'y') + "\n";
  }
  board.profile(general + "ShowFile=MENU\n" + kColourPrompts);
  VisitResult result = board.run("Q\n", {"-N"});
  EXPECT_THAT(result.trace, ElementsAre(written("\f"), R"(menu 5 "MENU")", written("\n"),
                                        written("C-Menu>"), R"(readLine 4 0x80 "Q")", "return"));
}

TEST(Values, TheMenuScreenIsFoundWhateverItsLetterCase) {
  ConfigBoard board;
  board.files.entries.clear();
  board.files.addFile("/bbs/disp/Menu.asc", "menu");
  board.profile("[General]\nShowFile=menu\n" + kColourPrompts);
  VisitResult result = board.run("Q\n", {"-N"});
  // The name is passed on as the profile spells it, "menu", and not as the file Menu.asc does.
  // Index 1 is the line after the form feed.
  EXPECT_EQ(result.trace.at(1), R"(menu 5 "menu")");
}

// ShowFile names a screen that does not exist, which is no failure as long as AutoRead spares the
// menu. The visit opens with the new bulletin and then uses the Auto prompt.
TEST(Values, AutoReadWithoutMenuScreenStillReads) {
  ConfigBoard board;
  board.files.entries.clear();
  board.add("BLT-2.ANS", true);
  board.profile("[General]\nListNew=False\nShowFile=NOPE\nAutoRead=True\n" + kColourPrompts);
  VisitResult result = board.run("Q\n", {"-N"});
  EXPECT_THAT(result.trace, ElementsAre(R"(menu 5 "BLT-2")", written("\n"), written("C-Auto>"),
                                        R"(readLine 4 0x80 "Q")", "return"));
}

TEST(Values, MKeepsTheAutoReadKeyUnread) {
  // The menu is shown either way; with M the profile is opened once less.
  std::optional<int> reads[2];
  for (bool forced : {false, true}) {
    ConfigBoard board;
    // The profile sets AutoRead to False, so both runs take the same path and differ only in
    // whether that key is looked up.
    board.profile(kFullGeneral + kColourPrompts);
    VisitResult result =
        board.run("Q\n", forced ? std::vector<std::string>{"-M"} : std::vector<std::string>{});
    EXPECT_TRUE(result.contains(R"(menu 5 "MENU")"));
    // The bool serves as index: reads[0] is the run without -M, reads[1] the run with it.
    reads[forced] = board.files.readCount;
  }
  // A lookup opens the profile anew, so one key left unread shows as a difference of exactly 1.
  EXPECT_EQ(*reads[0] - *reads[1], 1);
}

struct ExtensionCase {
  const char* source;
  const char* extension;  // nullptr: none
  const char* result;
};

// An extension is what follows a dot in the last part of the path, at most three characters long.
// ".EXE", ".X" and a lone "." are replaced, while ".ABCD" and ".LONGX" belong to the name and get
// .INI added. A dot in a directory such as BBS.D is ignored, with either kind of slash. A null
// extension only strips, and an empty source gives just ".INI".
TEST(ReplaceExtension, ReplacesOnlyARealExtension) {
  const ExtensionCase cases[] = {
      {"C:\\BBS\\MOD\\VIEW.EXE", ".INI", "C:\\BBS\\MOD\\VIEW.INI"},
      {"C:\\BBS.D\\VIEW", ".INI", "C:\\BBS.D\\VIEW.INI"},
      {"VIEW.LONGX", ".INI", "VIEW.LONGX.INI"},
      {"/bbs/mod/VIEW.EXE", ".INI", "/bbs/mod/VIEW.INI"},
      {"/bbs.d/VIEW", ".INI", "/bbs.d/VIEW.INI"},
      {"/bbs/VIEW.LONGX", ".INI", "/bbs/VIEW.LONGX.INI"},
      {"/bbs/VIEW.ABCD", ".INI", "/bbs/VIEW.ABCD.INI"},
      {"/bbs/VIEW.X", ".INI", "/bbs/VIEW.INI"},
      {"/bbs/VIEW.", ".INI", "/bbs/VIEW.INI"},
      {"/b.d/V", ".INI", "/b.d/V.INI"},
      {"C:\\B.D\\V", ".INI", "C:\\B.D\\V.INI"},
      {"VIEW", ".INI", "VIEW.INI"},
      {"", ".INI", ".INI"},
      {"/bbs/VIEW.EXE", nullptr, "/bbs/VIEW"},
      {"C:\\BBS.D\\VIEW", nullptr, "C:\\BBS.D\\VIEW"},
      {"VIEW.LONGX", nullptr, "VIEW.LONGX"},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(replaceExtension(c.source, c.extension), c.result) << c.source;
  }
}

}  // namespace
}  // namespace quorvex::testing
