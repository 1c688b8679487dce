// Reading bulletins one after another: N at the menu, and auto-read at start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// The trace line for showing a bulletin. The name has no extension, so shown(3) is the same
// whether BLT-3 exists as .ANS, .ASC or both.
std::string shown(int number) {
  return R"(menu 5 "BLT-)" + std::to_string(number) + R"(")";
}

// N writes this form feed once before the first bulletin; the reader writes no other between
// bulletins.
const char kClear[] = R"(write "\x0c")";

/// 3 and 8 new, 5 old, 3 in both forms.
void threeBulletins(Board& board) {
  // Only the .ANS form of 3 is new, yet the cases below expect 3 to be read as a new bulletin, and
  // once rather than once per form.
  board.add("BLT-3.ANS", true);
  // The second form is what makes a download of 3 ask which file to send; 8 has a single form and
  // is sent without a question.
  board.add("BLT-3.ASC", false);
  board.add("BLT-5.ANS", false);
  board.add("BLT-8.ASC", true);
}

// One N command, from the answers typed in the reader to the trace they must leave before the menu
// returns.
struct NewCommandCase {
  const char* what;
  // Extra lines for the General section of the profile, each ending in a line feed.
  const char* general;
  const char* input;  // from the N on, Q at the menu excluded
  Lines lines;        // from the N prompt's answer to the menu screen shown again
};

/// Names the case in failure reports.
void PrintTo(const NewCommandCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class NewCommand : public ::testing::TestWithParam<NewCommandCase> {};

// The case's lines are framed by the fixed start and end of a visit. The appended Q must be read
// by the menu prompt, so an answer too many or too few in the input shifts it and fails the
// comparison.
TEST_P(NewCommand, ReadsTheNewBulletinsThenTheMenuPromptReturns) {
  const NewCommandCase& c = GetParam();
  Board board;
  // Appending keeps the default ListNew=False, which prompt() relies on: it expects no list
  // between the line feed and the prompt.
  board.general += c.general;
  threeBulletins(board);
  VisitResult result = board.run(std::string(c.input) + "Q\n");
  // The menu prompt changes with NoXfer just as the reader's does, so the expected name is taken
  // from the profile text of the case.
  const std::string menu =
      board.general.find("NoXfer") != std::string::npos ? "C-MenuNX>" : "C-Menu>";
  EXPECT_THAT(result.trace, ElementsAreArray(cat({menuScreen(),
                                                  prompt(menu, "N"),
                                                  {kClear},
                                                  c.lines,
                                                  menuScreen(),
                                                  prompt(menu, "Q"),
                                                  closingScreen()})))
      << c.what;
}

// The reader stays on a bulletin only for R: with the input N, R, r and two empty lines, 3 is
// shown three times and 8 once. In the case that asks for a form, the A and its line end together
// answer the key wait, and the empty line after them answers the prompt of bulletin 8. With
// NoXfer, D and -3 behave like Enter.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewCommand,
    ::testing::Values(
        // The old bulletin 5 is passed over even though NewOnly is false in the profile.
        NewCommandCase{"Enter moves on", "", "N\n\n\n",
                       cat({{shown(3)}, prompt("C-Auto>", ""), {shown(8)}, prompt("C-Auto>", "")})},
        NewCommandCase{"R repeats, in either case", "", "N\nR\nr\n\n\n",
                       cat({{shown(3)},
                            prompt("C-Auto>", "R"),
                            {shown(3)},
                            prompt("C-Auto>", "r"),
                            {shown(3)},
                            prompt("C-Auto>", ""),
                            {shown(8)},
                            prompt("C-Auto>", "")})},
        // A typed number or command other than R, D, Q just moves on.
        NewCommandCase{
            "numbers and N move on", "", "N\n3\nN\n",
            cat({{shown(3)}, prompt("C-Auto>", "3"), {shown(8)}, prompt("C-Auto>", "N")})},
        NewCommandCase{"Q returns to the menu at once", "", "N\nQ\n",
                       cat({{shown(3)}, prompt("C-Auto>", "Q")})},
        NewCommandCase{"D asks which file when both exist, then moves on", "", "N\nD\nA\n\n",
                       cat({{shown(3)},
                            prompt("C-Auto>", "D"),
                            {kWhichForm},
                            {R"(waitForKey "AS" "A")", R"(menu 32 "/F=/bbs/disp/BLT-3.ANS")"},
                            {shown(8)},
                            prompt("C-Auto>", "")})},
        NewCommandCase{"D sends the only file without a question", "", "N\n\nd\n",
                       cat({{shown(3)},
                            prompt("C-Auto>", ""),
                            {shown(8)},
                            prompt("C-Auto>", "d"),
                            {R"(menu 32 "/F=/bbs/disp/BLT-8.ASC")"}})},
        NewCommandCase{
            "without downloads D moves on and the NX prompts are used", "NoXfer=True\n",
            "N\nD\n-3\n",
            cat({{shown(3)}, prompt("C-AutoNX>", "D"), {shown(8)}, prompt("C-AutoNX>", "-3")})}));

// The form feed is still written, but no reader prompt follows, so the Q goes straight to the menu
// prompt.
TEST(NewCommand, WithNothingNewTheReaderShowsNothing) {
  Board board;
  board.add("BLT-5.ANS", false);
  VisitResult result = board.run("N\nQ\n");
  EXPECT_THAT(result.trace, ElementsAreArray(cat({menuScreen(),
                                                  prompt("C-Menu>", "N"),
                                                  {kClear},
                                                  menuScreen(),
                                                  prompt("C-Menu>", "Q"),
                                                  closingScreen()})));
}

// The same list is expected three times: at the menu, after bulletin 8 and at the menu again.
// Reading 8 during the visit does not take it off the list.
TEST(NewCommand, ListsTheUpdatedBulletinsAtEachReaderPrompt) {
  Board board;
  board.general = "";
  board.add("BLT-8.ANS", true);
  // The first Q leaves the reader and the second leaves the menu.
  VisitResult result = board.run("N\nQ\nQ\n");
  // Includes the line feed that opens every prompt, so the prompt text can follow it directly in
  // the expected trace.
  Lines listed = {R"(write "\x0a")", R"(write "Bulletins updated: ")", R"(write "8")",
                  R"(write "\x0a")"};
  EXPECT_THAT(result.trace, ElementsAreArray(cat({menuScreen(),
                                                  listed,
                                                  {R"(write "C-Menu>")"},
                                                  {R"(readLine 4 0x80 "N")", kClear, shown(8)},
                                                  listed,
                                                  {R"(write "C-Auto>")", R"(readLine 4 0x80 "Q")"},
                                                  menuScreen(),
                                                  listed,
                                                  {R"(write "C-Menu>")", R"(readLine 4 0x80 "Q")"},
                                                  closingScreen()})));
}

// A visit with AutoRead on, compared from its first trace line to its last, since no menu comes
// before or after the reading.
struct AutoCase {
  const char* what;
  const char* general;
  // False leaves the board without any menu file.
  bool menuScreen;
  const char* input;
  Lines trace;  // the whole trace
};

/// Names the case in failure reports.
void PrintTo(const AutoCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class AutoRead : public ::testing::TestWithParam<AutoCase> {};

// A visit that reads at start must never show the menu, even when its screen exists, and must end
// by returning to the host instead of by a hangup.
TEST_P(AutoRead, ReadsAtStartAndEnds) {
  const AutoCase& c = GetParam();
  Board board;
  board.general += std::string("AutoRead=True\n") + c.general;
  // This empties the whole board, so it has to come before the bulletins are added. The profile is
  // not lost, because run() writes it afterwards.
  if (!c.menuScreen) board.files.entries.clear();
  threeBulletins(board);
  VisitResult result = board.run(c.input);
  EXPECT_THAT(result.trace, ElementsAreArray(c.trace)) << c.what;
  EXPECT_EQ(result.end, ModuleEnd::Returned) << c.what;
}

// Unlike N, auto-read includes old bulletins unless NewOnly is set, so 3, 5 and 8 are shown in
// turn. The 5 typed at the prompt of bulletin 5 does not select anything; it moves on to 8. Q ends
// the visit with the closing screen, where after N it would lead back to the menu.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRead,
    ::testing::Values(AutoCase{"every existing bulletin, old ones too", "", true, "\n5\n\n",
                               cat({{shown(3)},
                                    prompt("C-Auto>", ""),
                                    {shown(5)},
                                    prompt("C-Auto>", "5"),
                                    {shown(8)},
                                    prompt("C-Auto>", ""),
                                    closingScreen()})},
                      AutoCase{"only the new ones with NewOnly", "NewOnly=True\n", true, "\n\n",
                               cat({{shown(3)},
                                    prompt("C-Auto>", ""),
                                    {shown(8)},
                                    prompt("C-Auto>", ""),
                                    closingScreen()})},
                      AutoCase{"Q ends the run", "", true, "\nQ\n",
                               cat({{shown(3)},
                                    prompt("C-Auto>", ""),
                                    {shown(5)},
                                    prompt("C-Auto>", "Q"),
                                    closingScreen()})},
                      AutoCase{"no menu screen is needed", "NewOnly=True\n", false, "\n\n",
                               cat({{shown(3)},
                                    prompt("C-Auto>", ""),
                                    {shown(8)},
                                    prompt("C-Auto>", ""),
                                    closingScreen()})},
                      AutoCase{"without downloads", "NoXfer=True\nNewOnly=True\n", true, "D\n\n",
                               cat({{shown(3)},
                                    prompt("C-AutoNX>", "D"),
                                    {shown(8)},
                                    prompt("C-AutoNX>", ""),
                                    closingScreen()})}));

// NewOnly is not set here, yet the old bulletins 5 and 9 are not shown: old ones are read along
// only when at least one bulletin is new.
TEST(AutoRead, EndsQuietlyWhenNothingIsNew) {
  for (bool menuScreen : {true, false}) {
    Board board;
    board.general += "AutoRead=True\n";
    if (!menuScreen) board.files.entries.clear();
    board.add("BLT-5.ANS", false);
    board.add("BLT-9.ASC", false);
    // With no input at all, any prompt would end in a hangup and so fail the comparison below.
    VisitResult result = board.run("");
    // The bare return means that even a colour caller gets no closing screen in this case.
    EXPECT_THAT(result.trace, ElementsAreArray(Lines{"return"})) << menuScreen;
  }
}

}  // namespace
}  // namespace quorvex::testing
