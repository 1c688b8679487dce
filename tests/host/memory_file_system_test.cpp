// The in-memory file system stands in for the real one in tests and fuzzing, so both must
// answer every question the same way.
#include "support/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/dos_time.h"
#include "host/real_file_system.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::localTime;
using testing::TempDir;

// One file or folder to create on both sides. For a directory only the path counts; SetUp ignores
// the content and the time.
struct Entry {
  const char* path;  // below the directory both file systems share
  const char* content;
  time_t modified;
  bool directory = false;
};

// The seconds are even because a DOS stamp cannot hold odd ones. Besides plain matches there are
// names that a search must pass over, such as the backup, the hidden file and the directory that
// is named like a bulletin.
const Entry kEntries[] = {
    {"BLT-7.ANS", "colour seven", localTime(2024, 3, 5, 14, 27, 38)},
    {"blt-7.asc", "plain seven", localTime(2023, 1, 2, 3, 4, 6)},
    {"BLT-2.ASC", "plain two", localTime(2022, 12, 31, 23, 59, 58)},
    {"BLT-7.ASC.bak", "backup", localTime(2024, 1, 1, 0, 0)},
    {"BLT-7.ANS~", "editor copy", localTime(2024, 1, 1, 0, 0)},
    {".BLT-8.ANS", "hidden", localTime(2024, 1, 1, 0, 0)},
    {"BLT-12", "no extension", localTime(2024, 1, 1, 0, 0)},
    {"BULL/b-1.ans", "in a folder", localTime(2021, 7, 8, 9, 10, 12)},
    {"BULL/B-20.ASC", "also in a folder", localTime(2021, 7, 8, 9, 10, 14)},
    {"BLT-9.ANS", "", 0, true},
};

/// The same files on a real temporary directory and in memory.
struct BothFileSystems : ::testing::Test {
  // Writes each entry twice, under the same full path, so that one path string can be put to
  // either file system and the answers compared directly.
  void SetUp() override {
    for (const Entry& entry : kEntries) {
      std::string path = dir.slash() + entry.path;
      if (entry.directory) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        memory.addDirectory(path);
      } else {
        dir.write(entry.path, entry.content, entry.modified);
        // The memory side is given ready-packed DOS words, while the real side has to derive them
        // from the file's modification time. Agreement in the searches therefore covers the stamps
        // too.
        DosStamp stamp = dosStampOf(entry.modified);
        memory.addFile(path, entry.content, stamp.date, stamp.time);
      }
    }
    // BULL is no entry of its own in the table, only the parent of two files, so it is named to
    // the memory side here.
    memory.addDirectory(dir.slash() + "BULL");
  }

  TempDir dir;
  RealFileSystem real;
  MemoryFileSystem memory;
};

/// Each file found as "name date time", so that a mismatch reads plainly.
std::vector<std::string> described(const std::vector<FoundFile>& found) {
  // The order found is kept, so comparing two such lists also compares how the searches sort.
  std::vector<std::string> lines;
  for (const FoundFile& file : found) {
    // BLT-7.ANS of 2024-03-05 14:27:38 reads "BLT-7.ANS 22629 29555".
    lines.push_back(file.name + " " + std::to_string(file.dosDate) + " " +
                    std::to_string(file.dosTime));
  }
  return lines;
}

TEST_F(BothFileSystems, SearchesAgree) {
  // Besides wildcards these try folders in another case, doubled separators, a missing folder, and
  // a directory whose name looks like a file's.
  const char* patterns[] = {
      "BLT-*.A*",     "blt-7.*",      "BLT-?.ASC",   "*.*",           "*",
      "bull\\B-*.A*", "Bull/b-?.ANS", "BULL\\\\*.*", "nothere\\*.*",  "BLT-9.ANS\\*.*",
      "*.ANS~",       ".BLT-8.ANS",   "BLT-12.*",    "BLT-7.ASC.bak",
  };
  for (const char* pattern : patterns) {
    EXPECT_EQ(described(memory.search(dir.slash() + pattern)),
              described(real.search(dir.slash() + pattern)))
        << pattern;
  }
  // The table is only worth something if the searches find things.
  EXPECT_EQ(real.search(dir.slash() + "BLT-*.A*").size(), 3u);
  // The folder is stored as BULL, and both b-1.ans and B-20.ASC match.
  EXPECT_EQ(real.search(dir.slash() + "bull\\B-*.A*").size(), 2u);
}

TEST_F(BothFileSystems, ExistenceAndReadingAgree) {
  const char* paths[] = {"BLT-7.ANS",          "blt-7.ans",     "BLT-7.ASC", "bull\\B-1.ANS",
                         "BULL/b-20.asc",      "BLT-9.ANS",     "BULL",      "BLT-99.ANS",
                         "nothere\\BLT-7.ANS", "bull//b-1.ans", "BLT-12"};
  for (const char* path : paths) {
    std::string full = dir.slash() + path;
    EXPECT_EQ(memory.isRegularFile(full), real.isRegularFile(full)) << path;
    // The as-named test may say no where the one above says yes, as for "blt-7.ans"; what matters
    // is that both sides say the same.
    EXPECT_EQ(memory.isRegularFileAsNamed(full), real.isRegularFileAsNamed(full)) << path;
    EXPECT_EQ(memory.readFile(full), real.readFile(full)) << path;
  }
}

TEST(MemoryFileSystem, AddingAFileUnderAnotherCaseReplacesIt) {
  MemoryFileSystem files;
  files.addFile("dsp/BLT-1.ASC", "first");
  files.addFile("DSP\\blt-1.asc", "second");
  EXPECT_EQ(files.readFile("dsp/BLT-1.ASC"), "second");
  ASSERT_EQ(files.search("dsp/*.*").size(), 1u);
  // Only the one readFile counts; adding files and searching do not.
  EXPECT_EQ(files.readCount, 1);
}

TEST(MemoryFileSystem, RelativePathsWithOrWithoutDotSlashAreTheSame) {
  MemoryFileSystem files;
  files.addFile("BLT-1.ASC", "one");
  // The file was added without a directory part, so "./" has to lead to the same place as no
  // directory at all.
  EXPECT_EQ(files.readFile("./blt-1.asc"), "one");
  ASSERT_EQ(files.search("./BLT-*.A*").size(), 1u);
  EXPECT_EQ(files.search("BLT-*.A*")[0].name, "BLT-1.ASC");
}

}  // namespace
}  // namespace quorvex
