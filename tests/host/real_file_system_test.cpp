/*
 * Runs the real file system against temporary directories that hold regular files, folders, links
 * and a FIFO. Most tests share one fixture and put the same names to the search, the existence
 * tests, reading and the status query, which differ in what they accept: a search leaves out
 * hidden names, and the as-named test does not look for other letter cases. The remaining tests
 * build their own directory for name clashes, extreme dates, relative paths and missing
 * permissions. Where a call could block on the FIFO, an alarm bounds the test.
 */
#include "host/real_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"
#include "support/unprivileged.h"

namespace quorvex {
namespace {

using testing::localTime;
using testing::TempDir;

// Keeps the order of the search, so the comparisons below check sorting as well.
std::vector<std::string> namesOf(const std::vector<FoundFile>& found) {
  std::vector<std::string> names;
  for (const FoundFile& file : found) names.push_back(file.name);
  return names;
}

/// A display directory with everything a board's directory can hold besides bulletins.
struct DisplayDirectory : ::testing::Test {
  // Only the two files whose stamps are checked later get a fixed time.
  void SetUp() override {
    dir.write("BLT-7.ANS", "colour seven", localTime(2024, 3, 5, 14, 27, 38));
    dir.write("blt-7.asc", "plain seven", localTime(2023, 1, 2, 3, 4, 6));
    dir.write("BLT-2.ASC", "plain two");
    dir.write("BLT-7.ASC.bak", "backup");
    dir.write("BLT-7.ANS~", "editor copy");
    dir.write(".BLT-8.ANS", "hidden");
    dir.write("BLT-12", "no extension");
    dir.write("BULL/b-1.ans", "in a folder");
    // A directory with a bulletin's name: the pattern matches it, so only its type can rule it
    // out.
    ASSERT_EQ(mkdir((dir.slash() + "BLT-9.ANS").c_str(), 0755), 0);
    // The target is relative, so it is looked up beside the link itself. The second link points at
    // a name that is never created.
    ASSERT_EQ(symlink("BLT-7.ANS", (dir.slash() + "BLT-10.ANS").c_str()), 0);
    ASSERT_EQ(symlink("missing.ANS", (dir.slash() + "BLT-11.ANS").c_str()), 0);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((dir.slash() + "BLT-13.ANS").c_str(), 0644), 0);
  }

  TempDir dir;
  RealFileSystem files;
};

// The order is by character: BLT-10 comes before BLT-2 because '1' is below '2', and capitals come
// before small letters.
TEST_F(DisplayDirectory, SearchYieldsNormalFilesSortedWithTheirStamps) {
  std::vector<FoundFile> found = files.search(dir.slash() + "BLT-*.A*");
  // Not the folder, the hidden name, the dangling link, the FIFO, nor the 8.3 misfits.
  EXPECT_EQ(namesOf(found),
            (std::vector<std::string>{"BLT-10.ANS", "BLT-2.ASC", "BLT-7.ANS", "blt-7.asc"}));
  // Ends the test on a wrong count, since the lines below index up to found[3].
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[2].dosDate, ((2024 - 1980) << 9) | (3 << 5) | 5);
  // The 19 is 38 seconds halved.
  EXPECT_EQ(found[2].dosTime, (14 << 11) | (27 << 5) | 19);
  // A link reports the file it points to.
  EXPECT_EQ(found[0].dosDate, found[2].dosDate);
  EXPECT_EQ(found[0].dosTime, found[2].dosTime);
  EXPECT_EQ(found[3].dosDate, ((2023 - 1980) << 9) | (1 << 5) | 2);
  EXPECT_EQ(found[3].dosTime, (3 << 11) | (4 << 5) | 3);
}

TEST_F(DisplayDirectory, DirectoryPartsResolveWithoutRegardToCaseAndEitherSeparator) {
  // The folder is on disk as BULL and the file as b-1.ans, so each pattern needs the case ignored
  // in the folder, the file name or both. One of them also doubles the separator.
  for (const char* pattern : {"bull\\B-*.A*", "bull/B-*.A*", "Bull\\\\b-?.ANS", "BULL/*.*"}) {
    EXPECT_EQ(namesOf(files.search(dir.slash() + pattern)), std::vector<std::string>{"b-1.ans"})
        << pattern;
  }
  // A folder that does not exist gives an empty result, the same as a folder without matches.
  EXPECT_TRUE(files.search(dir.slash() + "nothere\\B-*.A*").empty());
  // A file is no folder to search in.
  EXPECT_TRUE(files.search(dir.slash() + "BLT-2.ASC\\*.*").empty());
}

// Links are followed, so BLT-10.ANS counts as regular and the dangling BLT-11.ANS does not. The
// hidden file is found when asked for by name, although a wildcard search passes over it.
TEST_F(DisplayDirectory, ExistenceTestTakesRegularFilesByAnyCase) {
  struct {
    const char* name;
    bool regular;
  } cases[] = {
      {"BLT-7.ANS", true},     {"blt-7.ans", true},    {"BLT-7.ASC", true},
      {"bull\\B-1.ANS", true}, {"BULL/b-1.ans", true}, {"BLT-10.ANS", true},
      {"BLT-11.ANS", false},   {"BLT-9.ANS", false},   {"BULL", false},
      {"BLT-13.ANS", false},   {"BLT-99.ANS", false},  {"nothere\\BLT-7.ANS", false},
      {".blt-8.ans", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.isRegularFile(dir.slash() + c.name), c.regular) << c.name;
  }
}

// A backslash still separates directories here, but letter case counts in every part:
// "bull/b-1.ans" fails because the folder is BULL, even though the file name itself is right.
TEST_F(DisplayDirectory, TheQuickExistenceTestTakesNamesOnlyAsWritten) {
  struct {
    const char* name;
    bool regular;
  } cases[] = {
      {"BLT-7.ANS", true},   {"blt-7.asc", true},     {"blt-7.ans", false},
      {"BLT-7.asc", false},  {"BULL\\b-1.ans", true}, {"bull/b-1.ans", false},
      {"BLT-10.ANS", true},  {"BLT-11.ANS", false},   {"BLT-9.ANS", false},
      {"BLT-13.ANS", false}, {"BLT-99.ANS", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.isRegularFileAsNamed(dir.slash() + c.name), c.regular) << c.name;
  }
  // The length of 11 keeps the NUL and the X in the string. If the name were cut at the NUL, as a
  // C string is, BLT-7.ANS would be found and the answer would be wrong.
  EXPECT_FALSE(files.isRegularFileAsNamed(dir.slash() + std::string("BLT-7.ANS\0X", 11)));
}

TEST_F(DisplayDirectory, ReadFileResolvesCaseAndRefusesWhatIsNoRegularFile) {
  struct {
    const char* name;
    // nullopt means that nothing could be read, which is not the same as an empty file's empty
    // string.
    std::optional<std::string> content;
  } cases[] = {
      {"BLT-7.ANS", "colour seven"},  {"Blt-7.Ans", "colour seven"},
      {"BLT-7.ASC", "plain seven"},   {"BULL\\B-1.ANS", "in a folder"},
      {"BLT-10.ANS", "colour seven"}, {"BLT-11.ANS", std::nullopt},
      {"BLT-9.ANS", std::nullopt},    {"BLT-99.ANS", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.readFile(dir.slash() + c.name), c.content) << c.name;
  }
}

TEST_F(DisplayDirectory, ReadingAFifoReturnsNothingAndDoesNotBlock) {
  alarm(20);  // a blocking open would otherwise hang the whole run
  // Asked once by its exact name and once in another case, so that neither way of finding the file
  // leads to a blocking open.
  EXPECT_EQ(files.readFile(dir.slash() + "BLT-13.ANS"), std::nullopt);
  EXPECT_EQ(files.readFile(dir.slash() + "blt-13.ans"), std::nullopt);
  // Cancels the alarm; left pending, it would end the process during some later test.
  alarm(0);
}

// The path reported is the name as it stands on disk, not as it was asked for: "blt-2.asc" comes
// back as BLT-2.ASC. A link keeps its own name, and a dangling one counts as missing.
TEST_F(DisplayDirectory, StatusTellsMissingFromNoRegularFileAndGivesTheNameFound) {
  struct {
    const char* name;
    PathStatus::Kind kind;
    const char* found;  // after the directory
  } cases[] = {
      {"blt-2.asc", PathStatus::Readable, "BLT-2.ASC"},
      {"BLT-10.ANS", PathStatus::Readable, "BLT-10.ANS"},
      {"BLT-9.ANS", PathStatus::NotRegular, "BLT-9.ANS"},
      {"blt-13.ans", PathStatus::NotRegular, "BLT-13.ANS"},
      {"BLT-11.ANS", PathStatus::Missing, nullptr},
      {"BLT-99.ANS", PathStatus::Missing, nullptr},
  };
  alarm(20);  // opening the FIFO must not block
  for (const auto& c : cases) {
    PathStatus status = files.statusOf(dir.slash() + c.name);
    EXPECT_EQ(status.kind, c.kind) << c.name;
    // A missing path must leave foundPath empty.
    EXPECT_EQ(status.foundPath, c.found == nullptr ? "" : dir.slash() + c.found) << c.name;
  }
  alarm(0);
  // A device can be opened and read, yet it is no regular file.
  EXPECT_EQ(files.statusOf("/dev/null").kind, PathStatus::NotRegular);
}

// Needs a file system that tells letter cases apart, or the three writes would land in one file.
// Without an exact match "MeNu.AnS" gets MENU.ANS, which is also the first of the three in sorted
// order.
TEST(RealFileSystem, ExactNameWinsOverOtherCases) {
  TempDir dir;
  dir.write("menu.ans", "lower");
  dir.write("MENU.ANS", "upper");
  dir.write("Menu.ans", "mixed");
  RealFileSystem files;
  EXPECT_EQ(files.readFile(dir.slash() + "Menu.ans"), "mixed");
  EXPECT_EQ(files.readFile(dir.slash() + "menu.ans"), "lower");
  // No exact name: the same one of the others on every run.
  EXPECT_EQ(files.readFile(dir.slash() + "MeNu.AnS"), "upper");
  EXPECT_EQ(namesOf(files.search(dir.slash() + "MENU.A*")),
            (std::vector<std::string>{"MENU.ANS", "Menu.ans", "menu.ans"}));
}

TEST(RealFileSystem, StampsOutsideTheDosRangeAreClamped) {
  TempDir dir;
  dir.write("OLD.ASC", "", localTime(1975, 6, 1, 12, 0));
  dir.write("FAR.ASC", "", localTime(2200, 6, 1, 12, 0));
  RealFileSystem files;
  std::vector<FoundFile> found = files.search(dir.slash() + "*.ASC");
  ASSERT_EQ(namesOf(found), (std::vector<std::string>{"FAR.ASC", "OLD.ASC"}));
  // The year 2200 becomes the last stamp there is, 2107-12-31 23:59:58: 127 years after 1980, and
  // 58 seconds halved to 29. The year 1975 becomes midnight on 1980-01-01.
  EXPECT_EQ(found[0].dosDate, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(found[0].dosTime, (23 << 11) | (59 << 5) | 29);
  EXPECT_EQ(found[1].dosDate, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(found[1].dosTime, 0);
}

TEST(RealFileSystem, RelativePatternsSearchTheCurrentDirectory) {
  TempDir dir;
  dir.write("Sub/BLT-1.ASC", "one");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The working directory belongs to the whole process, so the results are only collected here and
  // are checked after the old directory is back. A failed ASSERT in between would leave later
  // tests in the wrong place.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  RealFileSystem files;
  std::vector<std::string> plain = namesOf(files.search("SUB\\blt-*.a*"));
  std::vector<std::string> dotted = namesOf(files.search("./sub/*.*"));
  std::optional<std::string> read = files.readFile("sub\\BLT-1.ASC");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(plain, std::vector<std::string>{"BLT-1.ASC"});
  EXPECT_EQ(dotted, std::vector<std::string>{"BLT-1.ASC"});
  EXPECT_EQ(read, "one");
}

TEST(RealFileSystem, UnreadableFileGivesNothing) {
  // Root may read a file whatever its mode bits say, so this check means something only without
  // privileges.
  if (std::optional<std::string> why = testing::whyNotUnprivileged()) GTEST_SKIP() << *why;
  TempDir dir;
  std::string path = dir.write("LOCKED.ASC", "secret");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // The three answers are joined into one string, so a failure shows them all at once.
  std::optional<std::string> seen = testing::runUnprivileged([&] {
    RealFileSystem files;
    return std::string(files.isRegularFile(path) ? "regular file" : "no regular file") +
           (files.readFile(path) ? ", read" : ", not read") +
           (files.statusOf(path).kind == PathStatus::Unreadable ? ", unreadable" : ", readable");
  });
  // Seeing that a file is regular takes no right to read it, so the existence test still says yes.
  EXPECT_EQ(seen, "regular file, not read, unreadable");
}

}  // namespace
}  // namespace quorvex
