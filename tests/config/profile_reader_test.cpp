// Single lookups in a profile: how lines, headers and keys are read, and that nothing stays open.
#include "config/profile_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config_fixture.h"
#include "host/real_file_system.h"
#include "support/memory_file_system.h"
#include "support/unprivileged.h"

namespace quorvex::testing {
namespace {

// Calls profileGetString and profileGetBool on small profiles and checks both the return code, 0
// for found and -1 for not found, and what the destination holds afterwards. Table rows run
// through parameterised tests that build a fresh in-memory profile for each row. Real files are
// used where the operating system's behaviour matters: special files, permissions and open
// descriptors. The last test repeats hits and misses and compares the descriptor count before and
// after.
constexpr char kPath[] = "/bbs/QUORVEX.INI";

// A row is one lookup and its outcome; value must match even when result is -1. The value pointer
// is not owned: the long-line row points into kLongLine, which lives as long as the program.
struct StringCase {
  const char* what;
  std::string profile;
  const char* section;  // nullptr: from the top
  const char* key;
  int result;
  const char* value;  // what the destination holds afterwards; the default is "DEF"
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// StringCase. Without it a failing row would be shown as raw object bytes instead of its label.
void PrintTo(const StringCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

class StringLookup : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringLookup, FindsTheValueOrLeavesTheDefault) {
  const StringCase& c = GetParam();
  MemoryFileSystem files;
  files.addFile(kPath, c.profile);
  // No row expects this start value, so a lookup that returns the right code but writes nothing
  // fails the second comparison.
  std::string value = "unchanged";
  EXPECT_EQ(profileGetString(files, kPath, c.section, c.key, value, "DEF"), c.result);
  EXPECT_EQ(value, c.value);
}

// "ShowFile=" takes 9 characters and the x's 245, so the prefix is 254 long and whatever follows
// it begins at offset 254, counting from 0.
const std::string kLongPrefix = "ShowFile=" + std::string(254 - 9, 'x');
// The line runs to 254 + 13 + 5000 = 5267 characters. A reader that split it at 254 would see
// AutoRead=True at the start of a piece and take it for a key.
const std::string kLongLine = kLongPrefix + "AutoRead=True" + std::string(5000, 'y');

// A bare RootName line counts as found with an empty value, so the search ends there and
// RootName=late below it is not reached. A second [General] ends the first, which puts its keys
// out of reach. For the long line the expected value starts at kLongLine.c_str() + 9, past
// "ShowFile=", and is 5258 characters long.
INSTANTIATE_TEST_SUITE_P(
    Lines, StringLookup,
    ::testing::Values(
        StringCase{"plain", "[General]\nRootName=NEWS\n", "General", "RootName", 0, "NEWS"},
        StringCase{"blanks round the equals sign", "[General]\nRootName = NEWS \n", "General",
                   "RootName", 0, "NEWS"},
        StringCase{"tabs and blanks everywhere", "[General]\n \t RootName\t \t=\t NEWS\t \n",
                   "General", "RootName", 0, "NEWS"},
        StringCase{"white space inside the value stays", "[P]\nMenu=Pick  one:\t[1-9] \n", "P",
                   "Menu", 0, "Pick  one:\t[1-9]"},
        StringCase{"an equals sign inside the value", "[P]\nMenu=a = b\n", "P", "Menu", 0, "a = b"},
        StringCase{"longer key skipped, later key found", "[P]\nMenuNX=nx\nMenu=m\n", "P", "Menu",
                   0, "m"},
        StringCase{"only the longer key", "[P]\nMenuNX=nx\n", "P", "Menu", -1, "DEF"},
        StringCase{"a key followed by another word", "[P]\nMenu X=x\nMenu=m\n", "P", "Menu", 0,
                   "m"},
        StringCase{"the longer key itself", "[P]\nMenu=m\nMenuNX=nx\n", "P", "MenuNX", 0, "nx"},
        StringCase{"key only in a later section", "[General]\nNoXfer=1\n[Other]\nRootName=N\n",
                   "General", "RootName", -1, "DEF"},
        StringCase{"key only before the section", "RootName=N\n[General]\nNoXfer=1\n", "General",
                   "RootName", -1, "DEF"},
        StringCase{"first of two equal sections wins", "[General]\nA=1\n[General]\nRootName=N\n",
                   "General", "RootName", -1, "DEF"},
        StringCase{"first of two keys wins", "[General]\nRootName=a\nRootName=b\n", "General",
                   "RootName", 0, "a"},
        StringCase{"no section: from the top", "RootName=top\n[General]\nRootName=g\n", nullptr,
                   "RootName", 0, "top"},
        StringCase{"no section: stops at the first header", "[General]\nRootName=g\n", nullptr,
                   "RootName", -1, "DEF"},
        StringCase{"key with equals and nothing", "[General]\nRootName=\n", "General", "RootName",
                   0, ""},
        StringCase{"key alone on its line", "[General]\nRootName\nRootName=late\n", "General",
                   "RootName", 0, ""},
        StringCase{"key alone with blanks after it", "[General]\nRootName \t \r\n", "General",
                   "RootName", 0, ""},
        StringCase{"indented header is no section", "  [General]\nRootName=N\n", "General",
                   "RootName", -1, "DEF"},
        StringCase{"indented header ends no section", "[General]\nA=1\n  [Other]\nRootName=N\n",
                   "General", "RootName", 0, "N"},
        StringCase{"text after the header's bracket", "[General] board settings\nRootName=N\n",
                   "General", "RootName", 0, "N"},
        StringCase{"a longer section name", "[GeneralX]\nRootName=N\n", "General", "RootName", -1,
                   "DEF"},
        StringCase{"a header without its bracket", "[General\nRootName=N\n", "General", "RootName",
                   -1, "DEF"},
        StringCase{"a broken header ends no section", "[General]\n[notes\nRootName=N\n", "General",
                   "RootName", 0, "N"},
        StringCase{"other lines skipped", "[General]\n\ngarbage\n=x\n;RootName=c\nRootName=N\n",
                   "General", "RootName", 0, "N"},
        StringCase{"letter case of section and key", "[general]\nROOTNAME=News\n", "General",
                   "RootName", 0, "News"},
        StringCase{"CRLF line ends", "[General]\r\nRootName=NEWS\r\nShowFile=MENU\r\n", "General",
                   "RootName", 0, "NEWS"},
        StringCase{"CRLF after a header with text", "[General] x\r\nRootName=NEWS\r\n", "General",
                   "RootName", 0, "NEWS"},
        StringCase{"no line end at the end", "[General]\nRootName=NEWS", "General", "RootName", 0,
                   "NEWS"},
        StringCase{"Ctrl-Z ends the text", "[General]\r\nA=1\r\n\x1a\r\nRootName=N\r\n", "General",
                   "RootName", -1, "DEF"},
        StringCase{"Ctrl-Z inside a value",
                   "[General]\r\nRootName=NE\x1a"
                   "WS\r\n",
                   "General", "RootName", 0, "NE"},
        StringCase{"a line of several kilobytes", "[General]\n" + kLongLine + "\n", "General",
                   "ShowFile", 0, kLongLine.c_str() + 9},
        StringCase{"its tail is no key", "[General]\n" + kLongLine + "\n", "General", "AutoRead",
                   -1, "DEF"},
        StringCase{"empty file", "", "General", "RootName", -1, "DEF"}));

// The call without a default may write only on success. One variable survives an absent key, an
// absent section and an absent file, and the hit at the end shows that the same destination can be
// written.
TEST(StringLookup, WithoutDefaultAMissLeavesTheDestination) {
  MemoryFileSystem files;
  files.addFile(kPath, "[General]\nRootName=N\n");
  std::string value = "kept";
  EXPECT_EQ(profileGetString(files, kPath, "General", "ShowFile", value), -1);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(profileGetString(files, kPath, "Missing", "RootName", value), -1);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(profileGetString(files, "/bbs/NONE.INI", "General", "RootName", value), -1);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(profileGetString(files, kPath, "General", "RootName", value), 0);
  EXPECT_EQ(value, "N");
}

TEST(StringLookup, AMissingOrDirectoryProfileIsNotFound) {
  MemoryFileSystem memory;
  memory.addDirectory(kPath);
  TempDir dir;
  dir.write("sub/keep", "");
  // A FIFO in the profile's place must not hang the lookup waiting for a writer.
  ASSERT_EQ(mkfifo((dir.path + "/FIFO.INI").c_str(), 0644), 0);
  RealFileSystem real;
  // The base class reference lets both file systems go through one loop. The FIFO was created as
  // FIFO.INI but is asked for as fifo.ini, so it is reached only by a match that ignores letter
  // case.
  struct {
    FileSystem& files;
    std::string path;
  } cases[] = {{memory, kPath},
               {memory, "/bbs/OTHER.INI"},
               {real, dir.path + "/sub"},
               {real, dir.path + "/NONE.INI"},
               {real, dir.path + "/sub/keep/X.INI"},
               {real, dir.path + "/fifo.ini"},
               {real, "/dev/null"}};
  for (auto& c : cases) {
    std::string value;
    // A null section searches from the top of the text, so the miss comes from the file itself and
    // not from an absent header.
    EXPECT_EQ(profileGetString(c.files, c.path, nullptr, "RootName", value, "DEF"), -1) << c.path;
    EXPECT_EQ(value, "DEF") << c.path;
    bool flag = true;
    EXPECT_EQ(profileGetBool(c.files, c.path, "General", "NewOnly", flag, true), -1) << c.path;
    EXPECT_TRUE(flag) << c.path;
  }
}

TEST(StringLookup, AnUnreadableProfileIsNotFound) {
  // Root may read a file whatever its permission bits say, so the case means something only
  // without those rights; where that cannot be arranged the test is skipped with the reason.
  if (std::optional<std::string> why = testing::whyNotUnprivileged()) GTEST_SKIP() << *why;
  TempDir dir;
  std::string path = dir.write("QUORVEX.INI", "[General]\nRootName=N\n");
  chmod(path.c_str(), 0);
  // The lambda folds the return code and the destination into one string, so a single comparison
  // covers both: -1 and "DEF" become "-1 DEF".
  std::optional<std::string> lookup = testing::runUnprivileged([&] {
    RealFileSystem files;
    std::string value;
    int result = profileGetString(files, path, "General", "RootName", value, "DEF");
    return std::to_string(result) + " " + value;
  });
  EXPECT_EQ(lookup, "-1 DEF");
}

struct BoolCase {
  const char* value;
  bool recognised;
  bool meaning;  // when recognised
};

void PrintTo(const BoolCase& c, std::ostream* out) {
  *out << '"' << c.value << '"';
}

class BoolLookup : public ::testing::TestWithParam<BoolCase> {};

TEST_P(BoolLookup, ReadsTrueOrFalseElseKeepsTheDefault) {
  const BoolCase& c = GetParam();
  MemoryFileSystem files;
  files.addFile(kPath, std::string("[General]\n  NewOnly = ") + c.value + "\r\n");
  for (bool defaultValue : {false, true}) {
    // The flag starts as the opposite of the default, so keeping the default takes an actual
    // write. For "yes" with default true the flag starts false and must end true, while the result
    // is -1.
    bool flag = !defaultValue;
    int result = profileGetBool(files, kPath, "General", "NewOnly", flag, defaultValue);
    EXPECT_EQ(result, c.recognised ? 0 : -1) << '"' << c.value << '"';
    EXPECT_EQ(flag, c.recognised ? c.meaning : defaultValue) << '"' << c.value << '"';
  }
}

// Only the beginning of the value counts. "Trueish" and "10" are true, "01" and "Falsehood" are
// false, but "Tru" and "Fals" are too short to match and "2" starts with neither digit.
INSTANTIATE_TEST_SUITE_P(
    Values, BoolLookup,
    ::testing::Values(
        BoolCase{"True", true, true}, BoolCase{"true", true, true}, BoolCase{"TRUE", true, true},
        BoolCase{"1", true, true}, BoolCase{"Trueish", true, true}, BoolCase{"10", true, true},
        BoolCase{"False", true, false}, BoolCase{"false", true, false}, BoolCase{"0", true, false},
        BoolCase{"01", true, false}, BoolCase{"Falsehood", true, false},
        BoolCase{"yes", false, false}, BoolCase{"", false, false}, BoolCase{"Tru", false, false},
        BoolCase{"Fals", false, false}, BoolCase{"on", false, false}, BoolCase{"2", false, false}));

TEST(BoolLookup, AMissingKeyKeepsTheDefault) {
  MemoryFileSystem files;
  files.addFile(kPath, "[General]\nNewOnly=True\n[Other]\nListNew=False\n");
  bool flag = false;
  EXPECT_EQ(profileGetBool(files, kPath, "General", "ListNew", flag, true), -1);
  EXPECT_TRUE(flag);
}

TEST(Lookups, ManyInARowLeaveNoDescriptorOpen) {
  TempDir dir;
  std::string path = dir.write("Mod/QUORVEX.INI",
                               "[General]\r\nNewOnly=True\r\nRootName=NEWS\r\n[PromptMono]\r\n"
                               "Menu=m\r\n\x1a");
  dir.write("Mod/Dir.INI/keep", "");
  // The upper-case spelling makes the lookup search the directory for the name.
  std::string folded = dir.path + "/MOD/quorvex.ini";
  RealFileSystem files;
  // The count is taken after the files and the RealFileSystem exist, so that only the lookups can
  // change it.
  int before = openDescriptors();
  ASSERT_GT(before, 0);
  // A round covers hits, a search by letter case, an absent key, an absent section, an absent file
  // and a directory. A descriptor lost on just one of these paths would add 200 by the end.
  for (int i = 0; i < 200; ++i) {
    std::string value;
    bool flag = false;
    EXPECT_EQ(profileGetString(files, path, "General", "RootName", value, "BLT-"), 0);
    EXPECT_EQ(profileGetString(files, folded, "PromptMono", "Menu", value), 0);
    EXPECT_EQ(profileGetString(files, path, "General", "Missing", value), -1);
    EXPECT_EQ(profileGetString(files, path, "Missing", "Menu", value), -1);
    EXPECT_EQ(profileGetBool(files, path, "General", "NewOnly", flag, false), 0);
    EXPECT_EQ(profileGetString(files, dir.path + "/Mod/NONE.INI", nullptr, "Menu", value), -1);
    EXPECT_EQ(profileGetString(files, dir.path + "/Mod/Dir.INI", nullptr, "Menu", value), -1);
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace quorvex::testing
