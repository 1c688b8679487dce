// The menu loop through whole visits: what each command writes and shows, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

TEST(MenuLoop, ShowsABulletinAndTheMenuAgainThenQuits) {
  Board board;
  board.general = "";  // the updated bulletins are listed before each prompt
  board.add("BLT-7.ANS", true);
  board.add("BLT-9.ASC", false);
  VisitResult result = board.run("7\n\nQ\n");
  Lines expected = cat({
      {
          R"(write "\x0c")",
          R"(menu 5 "MENU")",
          R"(write "\x0a")",
          R"(write "Bulletins updated: ")",
          R"(write "7")",
          R"(write "\x0a")",
          R"(write "C-Menu>")",
          R"(readLine 4 0x80 "7")",
          R"(write "\x0c")",
          R"(menu 5 "BLT-7")",
          kEnterWait,
          R"(write "\x0c")",
          R"(menu 5 "MENU")",
          R"(write "\x0a")",
          R"(write "Bulletins updated: ")",
          R"(write "7")",
          R"(write "\x0a")",
          R"(write "C-Menu>")",
          R"(readLine 4 0x80 "Q")",
      },
      closingScreen(),
  });
  EXPECT_THAT(result.trace, ElementsAreArray(expected));
  EXPECT_EQ(result.end, ModuleEnd::Returned);
  EXPECT_NE(result.screen.find("bulletin"), std::string::npos) << "BLT-7 reached the screen";
}

// What one command line at the menu leads to, between its readLine and the menu screen that
// is shown again after every command.
struct CommandCase {
  const char* typed;
  const char* moreInput;  // what the caller types while the command runs
  Lines between;
};

/// Names the case in failure reports.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << '"' << c.typed << '"';
}

class MenuCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MenuCommand, WritesExactlyThisThenShowsTheMenuAgain) {
  const CommandCase& c = GetParam();
  Board board;
  board.add("BLT-7.ASC", true);
  board.add("BLT-12.ANS", false);
  VisitResult result = board.run(std::string(c.typed) + "\n" + c.moreInput + "Q\n");
  Lines expected = cat({menuScreen(), prompt("C-Menu>", c.typed), c.between, menuScreen(),
                        prompt("C-Menu>", "Q"), closingScreen()});
  EXPECT_THAT(result.trace, ElementsAreArray(expected));
}

const Lines kShowSeven = {R"(write "\x0c")", R"(menu 5 "BLT-7")", kEnterWait};
const Lines kDownloadSeven = {R"(write "\x0a\x07)"
                              R"(Enter number of bulletin to download: ")",
                              R"(readLine 4 0x83 "7")", R"(menu 32 "/F=/bbs/disp/BLT-7.ASC")"};

INSTANTIATE_TEST_SUITE_P(
    Typed, MenuCommand,
    ::testing::Values(
        // Nothing, R, text and 0 only show the menu again.
        CommandCase{"", "", {}}, CommandCase{"R", "", {}}, CommandCase{"r", "", {}},
        CommandCase{"abc", "", {}}, CommandCase{"0", "", {}},
        // A number shows that bulletin, whatever follows the digits or leads them.
        CommandCase{"7", "\n", kShowSeven}, CommandCase{" 7", "\n", kShowSeven},
        CommandCase{"7x", "\n", kShowSeven},
        CommandCase{"12", "\n", {R"(write "\x0c")", R"(menu 5 "BLT-12")", kEnterWait}},
        // Numbers that name nothing get the text and wait for Enter.
        CommandCase{"5", "\n", {doesNotExist("5")}},
        CommandCase{"999", "\n", {doesNotExist("999")}},
        CommandCase{"1234", "\n", {doesNotExist("1234")}},
        CommandCase{"-9", "\n", {doesNotExist("-9")}},
        // Only the first character decides; a typed -3 is the D command.
        CommandCase{"D", "7\n", kDownloadSeven}, CommandCase{"Dxx", "7\n", kDownloadSeven},
        CommandCase{"d", "7\n", kDownloadSeven}, CommandCase{"-3", "7\n", kDownloadSeven}));

TEST(MenuLoop, QuitIsDecidedByTheFirstCharacterAlone) {
  for (const char* typed : {"Q", "q", "Q1", "Qxx", "-2"}) {
    Board board;
    VisitResult result = board.run(std::string(typed) + "\n");
    EXPECT_THAT(result.trace,
                ElementsAreArray(cat({menuScreen(), prompt("C-Menu>", typed), closingScreen()})))
        << typed;
  }
}

TEST(MenuLoop, WithoutDownloadsDRedisplaysAndThePromptIsMenuNX) {
  Board board;
  board.general += "NoXfer=True\n";
  board.add("BLT-7.ANS", true);
  VisitResult result = board.run("D\n-3\nQ\n");
  EXPECT_THAT(result.trace,
              ElementsAreArray(cat({menuScreen(), prompt("C-MenuNX>", "D"), menuScreen(),
                                    prompt("C-MenuNX>", "-3"), menuScreen(),
                                    prompt("C-MenuNX>", "Q"), closingScreen()})));
}

TEST(MenuLoop, AMonochromeCallerGetsTheMonochromePrompts) {
  Board board;
  board.mono();
  VisitResult result = board.run("Q\n");
  EXPECT_THAT(result.trace,
              ElementsAreArray(cat({menuScreen(), prompt("M-Menu>", "Q"), {"return"}})));
}

TEST(MenuLoop, TheCallerHangingUpAtThePromptEndsTheVisit) {
  Board board;
  VisitResult result = board.run("7\n");
  EXPECT_EQ(result.end, ModuleEnd::HungUp);
  EXPECT_EQ(result.trace.back(), "hangup");
}

}  // namespace
}  // namespace quorvex::testing
