// The option scanner on its own, then the driver acting on what it returns.
#include "config/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "config_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

/// One result of nextOption: the character (or -1) and the option's argument.
struct Step {
  // Without a second value the argument stays empty, which is how the tables write options that
  // take none, such as {'m'}.
  Step(int option, std::optional<std::string> argument = std::nullopt)
      : option(option), argument(std::move(argument)) {}
  // Lets the tables give a plain literal. The pointer must not be null, because a std::string is
  // built from it.
  Step(int option, const char* argument) : option(option), argument(argument) {}

  int option;
  std::optional<std::string> argument;  // checked only for options that take one
  // Compares the argument as well as the character, so an argument turning up where none is
  // expected makes the step differ.
  bool operator==(const Step&) const = default;
};

// GoogleTest finds this by its name and parameter type and uses it to show a step in failure
// messages.
void PrintTo(const Step& s, std::ostream* out) {
  if (s.option < 0) {
    *out << "-1";
  } else {
    *out << '\'' << static_cast<char>(s.option) << '\'';
  }
  if (s.argument) *out << " \"" << *s.argument << '"';
}

struct ScanCase {
  std::vector<std::string> arguments;  // after argv[0]
  std::vector<Step> steps;             // up to and including the first -1
  // Counts argv[0], so it is the index of the first argument left unread: "-m", "--", "-n" ends at
  // 3 because "--" is used up, but "-m", "-", "-n" ends at 2 because a lone dash is not.
  int endIndex;                        // optionIndex after the -1
};

void PrintTo(const ScanCase& c, std::ostream* out) {
  for (const std::string& a : c.arguments) *out << '[' << a << ']';
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

// Calls nextOption until it returns -1, recording each result with its argument, then compares the
// whole sequence and the final index.
TEST_P(Scan, ReturnsTheOptionsInOrder) {
  const ScanCase& c = GetParam();
  // The pointers borrow from the case's strings, which stay unchanged for the whole test.
  std::vector<const char*> argv{"/bbs/QUORVEX.EXE"};
  for (const std::string& a : c.arguments) argv.push_back(a.c_str());
  // Ends the array with a null pointer as main's argv does; argc leaves it out, so "-m", "/N"
  // gives four entries and an argc of 3.
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;
  // Carries the position from one call to the next, so a single scanner must serve the whole
  // command line.
  OptionScanner scanner;
  std::vector<Step> steps;
  // Bounds the loop, so a scanner that never returns -1 fails the comparison instead of hanging.
  // Two expected steps allow at most five calls.
  for (size_t guard = 0; guard < c.steps.size() + 3; ++guard) {
    int option = nextOption(scanner, argc, argv.data(), kModuleOptions);
    Step step{option, std::nullopt};
    // A null argument is recorded as "(none)", since a std::string cannot be made from a null
    // pointer and the text makes the mismatch readable.
    if (option == 'f' || option == 'F') {
      step.argument = scanner.optionArgument == nullptr ? "(none)" : scanner.optionArgument;
    } else if (option != -1 && option != '?' && scanner.optionArgument != nullptr) {
      // Other valid options must leave the argument null. The prefix turns a stale one into a step
      // that no table row matches.
      step.argument = "(left over) " + std::string(scanner.optionArgument);
    }
    // Stored before the test for -1, because the expected steps include that last result.
    steps.push_back(step);
    if (option == -1) break;
  }
  EXPECT_THAT(steps, ElementsAreArray(c.steps));
  EXPECT_EQ(scanner.optionIndex, c.endIndex);
}

constexpr int kEnd = -1;

// The letter comes back in the case it was typed. In "-mF", "path" the F ends its group and takes
// the next argument, giving index 3, while "-mFpath" takes the rest of the group. An unknown
// letter drops what follows it in its group, so "-xm" gives one '?' and no m, yet "/x", "-n" still
// reaches n.
INSTANTIATE_TEST_SUITE_P(
    Table, Scan,
    ::testing::Values(
        ScanCase{{}, {{kEnd}}, 1}, ScanCase{{"-mn"}, {{'m'}, {'n'}, {kEnd}}, 2},
        ScanCase{{"/M"}, {{'M'}, {kEnd}}, 2}, ScanCase{{"-m", "/N"}, {{'m'}, {'N'}, {kEnd}}, 3},
        ScanCase{{"-Fpath"}, {{'F', "path"}, {kEnd}}, 2},
        ScanCase{{"-F", "path"}, {{'F', "path"}, {kEnd}}, 3},
        ScanCase{{"/fC:\\BBS\\A.INI"}, {{'f', "C:\\BBS\\A.INI"}, {kEnd}}, 2},
        ScanCase{{"-mFpath", "-n"}, {{'m'}, {'F', "path"}, {'n'}, {kEnd}}, 3},
        ScanCase{{"-mF", "path"}, {{'m'}, {'F', "path"}, {kEnd}}, 3},
        ScanCase{{"-F", "a", "-F", "b"}, {{'F', "a"}, {'F', "b"}, {kEnd}}, 5},
        ScanCase{{"-F", ""}, {{'F', ""}, {kEnd}}, 3}, ScanCase{{"-F"}, {{'?'}, {kEnd}}, 2},
        ScanCase{{"-m", "-F"}, {{'m'}, {'?'}, {kEnd}}, 3},
        ScanCase{{"-F", "-M"}, {{'F', "-M"}, {kEnd}}, 3},
        ScanCase{{"-F", "--"}, {{'F', "--"}, {kEnd}}, 3}, ScanCase{{"--", "-M"}, {{kEnd}}, 2},
        ScanCase{{"-m", "--", "-n"}, {{'m'}, {kEnd}}, 3}, ScanCase{{"//"}, {{'?'}, {kEnd}}, 2},
        ScanCase{{"-"}, {{kEnd}}, 1}, ScanCase{{"/", "-M"}, {{kEnd}}, 1},
        ScanCase{{"-m", "-", "-n"}, {{'m'}, {kEnd}}, 2}, ScanCase{{"file", "-M"}, {{kEnd}}, 1},
        ScanCase{{"-M", "file", "-N"}, {{'M'}, {kEnd}}, 2}, ScanCase{{"-x"}, {{'?'}, {kEnd}}, 2},
        ScanCase{{"-xm"}, {{'?'}, {kEnd}}, 2}, ScanCase{{"/x", "-n"}, {{'?'}, {'n'}, {kEnd}}, 3},
        ScanCase{{"-mx", "-n"}, {{'m'}, {'?'}, {'n'}, {kEnd}}, 3},
        ScanCase{{"-:"}, {{'?'}, {kEnd}}, 2}, ScanCase{{"-m:"}, {{'m'}, {'?'}, {kEnd}}, 2}));

// The first call leaves "a" behind, so the null after the second shows that the scanner reset it.
TEST(Scan, AnOptionWithoutArgumentClearsTheLastArgument) {
  const char* argv[] = {"QUORVEX.EXE", "-Fa", "-m", nullptr};
  OptionScanner scanner;
  EXPECT_EQ(nextOption(scanner, 3, argv, kModuleOptions), 'F');
  EXPECT_STREQ(scanner.optionArgument, "a");
  EXPECT_EQ(nextOption(scanner, 3, argv, kModuleOptions), 'm');
  EXPECT_EQ(scanner.optionArgument, nullptr);
}

// ---- The driver acting on the options, through whole visits.

const std::string kProfile =
    "[General]\nListNew=False\nShowFile=MENU\nAutoRead=True\n" + kColourPrompts;

/// The board for these visits: its profile asks for auto-read, with one new bulletin.
ConfigBoard optionBoard() {
  ConfigBoard board;
  board.add("BLT-1.ANS", true);
  board.profile(kProfile);
  // The prompts here begin with O-, so the first prompt tells which profile was read. It has no
  // AutoRead line, and visits using it open at the menu.
  board.files.addFile("/other/OTHER.INI",
                      "[General]\nListNew=False\nShowFile=MENU\n[PromptColor]\nMenu=O-Menu>\n"
                      "MenuNX=O-MenuNX>\nAuto=O-Auto>\nAutoNX=O-AutoNX>\n");
  return board;
}

struct DriverCase {
  std::vector<std::string> arguments;
  const char* prompt;  // the first prompt the caller sees
  bool title;          // the closing screen shows
};

void PrintTo(const DriverCase& c, std::ostream* out) {
  for (const std::string& a : c.arguments) *out << '[' << a << ']';
}

class DriverOptions : public ::testing::TestWithParam<DriverCase> {};

// The first prompt shows both the profile, by its prefix, and whether the visit opened at the menu
// or in auto-read; the closing screen shows whether N took effect.
TEST_P(DriverOptions, ChooseProfileMenuAndTitle) {
  const DriverCase& c = GetParam();
  ConfigBoard board = optionBoard();
  VisitResult result = board.run("Q\n", c.arguments);
  std::vector<std::string> prompts;
  for (const std::string& line : result.trace) {
    // The NX prompts do not match, because in "MenuNX>" the bracket does not follow "Menu"
    // directly.
    if (line.find("Menu>") != std::string::npos || line.find("Auto>") != std::string::npos) {
      prompts.push_back(line);
    }
  }
  // Stops the test here if no prompt was seen, since front() on an empty vector is undefined.
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.front(), written(c.prompt));
  EXPECT_EQ(showedClosingScreen(result), c.title);
  EXPECT_EQ(result.trace.back(), "return");
}

// M overrides the profile's AutoRead, and of two F options the last one decides, even when the
// first names a file that does not exist. A path with backslashes and different letter case still
// finds the added file. After "--", "-", "/" or a plain word the scan is over, so a following -N
// leaves the title on.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverOptions,
    ::testing::Values(DriverCase{{}, "C-Auto>", true}, DriverCase{{"-M"}, "C-Menu>", true},
                      DriverCase{{"/m"}, "C-Menu>", true}, DriverCase{{"-N"}, "C-Auto>", false},
                      DriverCase{{"/n"}, "C-Auto>", false}, DriverCase{{"-mn"}, "C-Menu>", false},
                      DriverCase{{"/N", "-M"}, "C-Menu>", false},
                      DriverCase{{"-F/other/OTHER.INI"}, "O-Menu>", true},
                      DriverCase{{"-F", "/other/OTHER.INI"}, "O-Menu>", true},
                      DriverCase{{"/f", "\\OTHER\\other.ini"}, "O-Menu>", true},
                      DriverCase{{"-F", "/nowhere.ini", "-F", "/other/OTHER.INI"}, "O-Menu>", true},
                      DriverCase{{"-F/other/OTHER.INI", "-F", kProfilePath}, "C-Auto>", true},
                      DriverCase{{"--", "-N"}, "C-Auto>", true},
                      DriverCase{{"-", "-N"}, "C-Auto>", true},
                      DriverCase{{"/", "-M"}, "C-Auto>", true},
                      DriverCase{{"extra", "-N"}, "C-Auto>", true}));

TEST(DriverOptions, FTakesTheNextArgumentEvenWhenItLooksLikeAnOption) {
  ConfigBoard board = optionBoard();
  // A profile whose name is -M, which asks for auto-read: the menu is not forced.
  board.files.addFile("-M", kProfile);
  // If -M were taken as an option of its own, the menu prompt would appear instead of the
  // auto-read one.
  VisitResult result = board.run("Q\n", {"-F", "-M"});
  EXPECT_TRUE(result.contains(written("C-Auto>")));
  EXPECT_FALSE(result.contains(written("C-Menu>")));
}

class BadOption : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOption, EndsTheRunBeforeTheProfileIsRead) {
  ConfigBoard board = optionBoard();
  // The only input is the Enter that answers the pause after the message.
  VisitResult result = board.run("\n", GetParam());
  // Guards the two indexed reads of the trace below.
  ASSERT_GE(result.trace.size(), 2u);
  // The message names '?', the scanner's result for a refused option, and not the character that
  // was typed.
  EXPECT_EQ(result.trace[0], R"(write "Option not recognized: '?'\x0a")");
  EXPECT_EQ(result.trace[1], kEnterAfterMessage);
  // Shows that the whole command line is scanned before a profile is opened, so even "-M", "-F",
  // with a good option first, reads nothing.
  EXPECT_EQ(board.files.readCount, 0);
  // Options after the bad one are never looked at: an N there leaves the title on.
  EXPECT_TRUE(showedClosingScreen(result));
  EXPECT_EQ(result.trace.back(), "return");
}

// A missing F argument, a colon and a literal question mark are refused just as an unknown letter
// is.
INSTANTIATE_TEST_SUITE_P(
    Table, BadOption,
    ::testing::Values(std::vector<std::string>{"-x"}, std::vector<std::string>{"-xm"},
                      std::vector<std::string>{"/x"}, std::vector<std::string>{"/x", "-N"},
                      std::vector<std::string>{"-xn"}, std::vector<std::string>{"//"},
                      std::vector<std::string>{"-F"}, std::vector<std::string>{"-M", "-F"},
                      std::vector<std::string>{"-:"}, std::vector<std::string>{"-m?"}));

TEST(DriverOptions, ASecondRunStartsItsOwnScan) {
  ConfigBoard board = optionBoard();
  // The first run's scan ends at index 3; a second run with as many arguments must still
  // see its own first option.
  VisitResult first = board.run("Q\n", {"-M", "-N"});
  EXPECT_TRUE(first.contains(written("C-Menu>")));
  VisitResult second = board.run("Q\n", {"-F", "/other/OTHER.INI"});
  // If this run's options went unseen, the board's own profile would give C-Auto> here.
  EXPECT_TRUE(second.contains(written("O-Menu>")));
  // The first run's N must not carry over and hide this run's closing screen.
  EXPECT_TRUE(showedClosingScreen(second));
  // A run that ended on a bad option leaves nothing behind either.
  VisitResult bad = board.run("\n", {"-mx", "-n"});
  EXPECT_EQ(bad.trace.at(0), R"(write "Option not recognized: '?'\x0a")");
  VisitResult after = board.run("Q\n", {"-n"});
  // The failed run had already accepted m; had that stayed set, this visit would open at the menu.
  EXPECT_TRUE(after.contains(written("C-Auto>")));
  EXPECT_FALSE(showedClosingScreen(after));
}

}  // namespace
}  // namespace quorvex::testing
