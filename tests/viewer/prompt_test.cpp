// The command prompt: what a typed line means, the updated-bulletins line and the prompt text.
#include "viewer/prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

// Commands and bulletin numbers share one signed result. A typed -3 therefore equals CmdDownload
// and -5 equals CmdEmpty, while -9 matches no command here and comes back as the number itself. A
// letter wins over digits after it, so "d12" is a download and not bulletin 12, and "x7" gives 0
// because its number does not lead.
TEST(InterpretCommand, TheFirstCharacterDecidesElseTheLeadingNumber) {
  struct {
    const char* typed;
    PromptResult expected;
  } cases[] = {
      {"", CmdEmpty},
      {"R", CmdReshow},
      {"r", CmdReshow},
      {"N", CmdNew},
      {"n", CmdNew},
      {"D", CmdDownload},
      {"Dxx", CmdDownload},
      {"d12", CmdDownload},
      {"Q", CmdQuit},
      {"Q1", CmdQuit},
      {"q", CmdQuit},
      {"abc", 0},
      {"x7", 0},
      {"0", 0},
      {"7", 7},
      {" 7", 7},
      {"\t7", 7},
      {"7x", 7},
      {"007", 7},
      {"+5", 5},
      {"999", 999},
      {"1234", 1234},
      {"-3", CmdDownload},
      {"-1", CmdReshow},
      {"-5", CmdEmpty},
      {"-9", -9},
      {"-", 0},
      {" ", 0},
      // Longer than the prompt allows, but it must still not wrap round.
      {"99999999999", INT16_MAX},
      {"-99999999999", INT16_MIN},
      {"\xff", 0},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed text
  // tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(interpretCommand(c.typed), c.expected) << '"' << c.typed << '"';
  }
}

// One board and caller, with the exact writes that the list of updated bulletins must produce for
// them.
struct ListCase {
  const char* what;
  bool colourCaller;
  const char* listColours;                          // the ListColor section, or empty
  std::vector<std::pair<const char*, bool>> files;  // name, new
  Lines listed;  // the writes between the line feed and the prompt
};

/// Names the case in failure reports.
void PrintTo(const ListCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class UpdatedLine : public ::testing::TestWithParam<ListCase> {};

// Runs a visit that only quits, so the list appears once, between the line feed after the menu
// screen and the prompt text.
TEST_P(UpdatedLine, ListsTheNewBulletinsWithTheirColours) {
  const ListCase& c = GetParam();
  Board board;
  // Drops the fixture's default ListNew=False; with that line in the profile no list would be
  // written.
  board.general = "";
  if (!c.colourCaller) board.mono();
  board.extraSections = c.listColours;
  for (const auto& [name, isNew] : c.files) board.add(name, isNew);
  VisitResult result = board.run("Q\n");
  // The fixture's prompt() cannot be used here, since it puts the line feed directly before the
  // prompt text and the list belongs between them.
  Lines expected = cat({menuScreen(),
                        {R"(write "\x0a")"},
                        c.listed,
                        {written(c.colourCaller ? "C-Menu>" : "M-Menu>"), R"(readLine 4 0x80 "Q")"},
                        c.colourCaller ? closingScreen() : Lines{"return"}});
  EXPECT_THAT(result.trace, ElementsAreArray(expected)) << c.what;
}

// Visible markers stand where colour bytes would be, so a trace shows which colour precedes each
// piece of text.
const char kBracketColours[] = "[ListColor]\nText=[T]\nNumbers=[N]\n";

// The first number carries only the number colour; each later one is preceded by the text colour
// and a comma. New bulletins 3, 12 and 998 thus give "[N]3", "[T], [N]12" and "[T], [N]998", then
// a line feed written on its own. With nothing new, "None." and its line feed are a single write.
// Adjacent raw literals without a comma between them join into one trace line, so they stand for
// one write.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatedLine,
    ::testing::Values(
        ListCase{"several, in number order, old and zero left out",
                 true,
                 kBracketColours,
                 {{"BLT-12.ANS", true},
                  {"BLT-3.ASC", true},
                  {"BLT-5.ANS", false},
                  {"BLT-998.ANS", true},
                  {"BLT-X.ANS", true}},
                 {R"(write "[T]Bulletins updated: ")", R"(write "[N]3")", R"(write "[T], [N]12")",
                  R"(write "[T], [N]998")", R"(write "\x0a")"}},
        ListCase{"one",
                 true,
                 kBracketColours,
                 {{"BLT-7.ANS", true}},
                 {R"(write "[T]Bulletins updated: ")", R"(write "[N]7")", R"(write "\x0a")"}},
        ListCase{"none new",
                 true,
                 kBracketColours,
                 {{"BLT-7.ANS", false}},
                 {R"(write "[T]Bulletins updated: ")", R"(write "[N]None.\x0a")"}},
        ListCase{"colour bytes as colours",
                 true,
                 "[ListColor]\nText=\x07\nNumbers=\x03\n",
                 {{"BLT-1.ANS", true}, {"BLT-2.ANS", true}},
                 {R"(write "\x07)"
                  R"(Bulletins updated: ")",
                  R"(write "\x03)"
                  R"(1")",
                  R"(write "\x07, \x03)"
                  R"(2")",
                  R"(write "\x0a")"}},
        ListCase{"only the number colour given",
                 true,
                 "[ListColor]\nNumbers=[N]\n",
                 {{"BLT-1.ANS", true}, {"BLT-2.ANS", true}},
                 {R"(write "Bulletins updated: ")", R"(write "[N]1")", R"(write ", [N]2")",
                  R"(write "\x0a")"}},
        ListCase{"no colours",
                 true,
                 "",
                 {{"BLT-1.ANS", true}},
                 {R"(write "Bulletins updated: ")", R"(write "1")", R"(write "\x0a")"}},
        ListCase{"no colours, none new",
                 true,
                 "",
                 {},
                 {R"(write "Bulletins updated: ")", R"(write "None.\x0a")"}},
        ListCase{"monochrome caller ignores the colours",
                 false,
                 kBracketColours,
                 {{"BLT-1.ANS", true}, {"BLT-4.ASC", true}},
                 {R"(write "Bulletins updated: ")", R"(write "1")", R"(write ", 4")",
                  R"(write "\x0a")"}}));

// Expects percent signs to come out exactly as the profile holds them. If the prompt were used as
// a format, "%%" would shrink to "%" and "%n" would try to store through an argument that was not
// passed.
TEST(CommandPrompt, ThePromptTextIsWrittenAsDataNeverAsAFormat) {
  // The literal is broken after \x03 because a hex escape takes in every hex digit that follows,
  // and the C of "Choice" is one.
  struct {
    const char* profileText;
    const char* traced;
  } cases[] = {
      {"%s%n%d%%>", R"(write "%s%n%d%%>")"},
      {"\x03"
       "Choice\x07: ",
       R"(write "\x03)"
       R"(Choice\x07:")"},  // trailing blank dropped by the profile
      {"Wahl \xe4:", R"(write "Wahl \xe4:")"},
  };
  for (const auto& c : cases) {
    Board board;
    // All four prompts must be defined, or the visit ends with "Prompt not defined". The x values
    // would also show up in the trace if the wrong prompt were chosen.
    board.colourPrompts =
        std::string("[PromptColor]\nMenu=") + c.profileText + "\nMenuNX=x\nAuto=x\nAutoNX=x\n";
    VisitResult result = board.run("Q\n");
    // The expected prompt line is already in trace form, so it is placed as it stands instead of
    // going through prompt(), which would quote it again.
    EXPECT_THAT(result.trace,
                ElementsAreArray(cat({menuScreen(),
                                      {R"(write "\x0a")", c.traced, R"(readLine 4 0x80 "Q")"},
                                      closingScreen()})))
        << c.traced;
  }
}

}  // namespace
}  // namespace quorvex::testing
