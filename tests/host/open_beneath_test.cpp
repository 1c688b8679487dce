// A caller's file opened once inside the display folder, by the kernel's openat2 and by the
// walk that stands in for it on kernels without one: the same answers either way.
#include "host/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "support/name_swapper.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace quorvex {
namespace {

/// A display folder beside a secret that must never leave the board, with links both ways.
struct Board {
  Board() {
    secret = root.write("secret.txt", "password\n");
    root.write("display/BLT-1.ANS", "one\n");
    root.write("display/sub/BLT-2.ANS", "two\n");
    mkdir((root.path + "/display/Folder.ANS").c_str(), 0755);
    mkfifo((root.path + "/display/FIFO.ANS").c_str(), 0644);
    std::string display = root.path + "/display/";
    EXPECT_EQ(symlink(secret.c_str(), (display + "OUT.ANS").c_str()), 0);
    EXPECT_EQ(symlink("../secret.txt", (display + "UP.ANS").c_str()), 0);
    EXPECT_EQ(symlink("BLT-1.ANS", (display + "IN.ANS").c_str()), 0);
    EXPECT_EQ(symlink("sub/../IN.ANS", (display + "CHAIN.ANS").c_str()), 0);
    EXPECT_EQ(symlink("sub", (display + "linked").c_str()), 0);
    EXPECT_EQ(symlink(root.path.c_str(), (display + "top").c_str()), 0);
    EXPECT_EQ(symlink((display + "BLT-1.ANS").c_str(), (display + "ABS.ANS").c_str()), 0);
    EXPECT_EQ(symlink("LOOP.ANS", (display + "LOOP.ANS").c_str()), 0);
    EXPECT_EQ(symlink("/proc/self/fd/0", (display + "MAGIC.ANS").c_str()), 0);
    folder = open(display.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Board() { close(folder); }
  testing::TempDir root;
  std::string secret;
  int folder = -1;
};

struct BeneathCase {
  const char* path;
  InsideFile::Kind kind;
  const char* content;  // when opened
  const char* name;     // the name given back, as stored
};

class OpenBeneathTest : public ::testing::TestWithParam<Confiner> {};

TEST_P(OpenBeneathTest, OpensOnlyRegularFilesInside) {
  Board board;
  const BeneathCase cases[] = {
      {"BLT-1.ANS", InsideFile::Opened, "one\n", "BLT-1.ANS"},
      {"blt-1.ans", InsideFile::Opened, "one\n", "BLT-1.ANS"},
      {"SUB\\BLT-2.ANS", InsideFile::Opened, "two\n", "BLT-2.ANS"},
      {"./sub//./BLT-2.ANS", InsideFile::Opened, "two\n", "BLT-2.ANS"},
      // A link that stays inside is the file it points at, under its own name.
      {"IN.ANS", InsideFile::Opened, "one\n", "IN.ANS"},
      {"CHAIN.ANS", InsideFile::Opened, "one\n", "CHAIN.ANS"},
      {"linked/BLT-2.ANS", InsideFile::Opened, "two\n", "BLT-2.ANS"},
      {"ABS.ANS", InsideFile::Opened, "one\n", "ABS.ANS"},
      {"sub/../BLT-1.ANS", InsideFile::Opened, "one\n", "BLT-1.ANS"},
      {"OUT.ANS", InsideFile::Outside, "", ""},
      {"UP.ANS", InsideFile::Outside, "", ""},
      {"top/secret.txt", InsideFile::Outside, "", ""},
      {"../secret.txt", InsideFile::Outside, "", ""},
      {"..\\SECRET.TXT", InsideFile::Outside, "", ""},
      {"sub/../../secret.txt", InsideFile::Outside, "", ""},
      {"MAGIC.ANS", InsideFile::Outside, "", ""},
      {"LOOP.ANS", InsideFile::Missing, "", ""},
      {"BLT-9.ANS", InsideFile::Missing, "", ""},
      {"BLT-1.ANS/x", InsideFile::Missing, "", ""},
      {"Folder.ANS", InsideFile::NotRegular, "", ""},
      {"FIFO.ANS", InsideFile::NotRegular, "", ""},
      {".", InsideFile::NotRegular, "", ""},
      {"", InsideFile::NotRegular, "", ""},
  };
  for (const BeneathCase& c : cases) {
    InsideFile file = openBeneath(board.folder, c.path, GetParam());
    EXPECT_EQ(file.kind, c.kind) << c.path;
    if (c.kind != InsideFile::Opened) {
      EXPECT_EQ(file.file, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(file.file, nullptr) << c.path;
    EXPECT_EQ(file.file->readAll(), c.content) << c.path;
    EXPECT_EQ(file.file->size(), std::string(c.content).size()) << c.path;
    EXPECT_EQ(file.name, c.name) << c.path;
    EXPECT_EQ(file.file->where().rfind(board.root.path + "/display/", 0), 0u)
        << c.path << ": " << file.file->where();
  }
}

TEST_P(OpenBeneathTest, SaysWhereALinkLeadsOut) {
  Board board;
  EXPECT_EQ(openBeneath(board.folder, "OUT.ANS", Confiner::Walk).leadsTo, board.secret);
  EXPECT_EQ(openBeneath(board.folder, "UP.ANS", Confiner::Walk).leadsTo, board.secret);
}

// Root reads every folder whatever its mode, so as root the case runs as the user nobody: a
// folder on the way that may only be searched is passed through, as by the kernel's lookup.
TEST_P(OpenBeneathTest, AFolderThatMayOnlyBeSearchedIsPassedThrough) {
  ASSERT_EQ(testing::whyNotUnprivileged(), std::nullopt);
  testing::TempDir root;
  root.write("display/locked/BLT-1.ANS", "one\n");
  ASSERT_EQ(chmod((root.path + "/display/locked").c_str(), 0111), 0);
  Confiner confiner = GetParam();
  std::optional<std::string> seen = testing::runUnprivileged([&] {
    int folder = open((root.path + "/display").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    InsideFile file = openBeneath(folder, "locked/BLT-1.ANS", confiner);
    close(folder);
    return file.file ? file.file->readAll().value_or("unread") : std::string("refused");
  });
  chmod((root.path + "/display/locked").c_str(), 0755);
  EXPECT_EQ(seen, "one\n");
}

// The name is swapped between a hard link inside and a link out as fast as the machine
// allows: an open gives the file inside or a refusal, never the secret.
TEST_P(OpenBeneathTest, ANameSwappedMeanwhileNeverOpensWhatLiesOutside) {
  Board board;
  std::string inside = board.root.path + "/display/BLT-1.ANS";
  std::string swapped = board.root.path + "/display/BLT-9.ASC";
  ASSERT_EQ(link(inside.c_str(), swapped.c_str()), 0);
  int insideOpens = 0, refusals = 0;
  {
    testing::NameSwapper swapper(swapped, inside, board.secret);
    // Until both outcomes have been seen, within a generous bound for a busy machine.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int open = 0;
         (open < 5000 || swapper.swaps() < 100 || insideOpens == 0 || refusals == 0) &&
         std::chrono::steady_clock::now() < until;
         ++open) {
      InsideFile file = openBeneath(board.folder, "BLT-9.ASC", GetParam());
      if (file.kind != InsideFile::Opened) {
        ++refusals;
        continue;
      }
      ASSERT_EQ(file.file->readAll(), "one\n");
      ++insideOpens;
    }
  }
  EXPECT_GT(insideOpens, 0);
  EXPECT_GT(refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(Confiners, OpenBeneathTest,
                         ::testing::Values(Confiner::Kernel, Confiner::Walk),
                         [](const ::testing::TestParamInfo<Confiner>& info) {
                           return info.param == Confiner::Kernel ? "Kernel" : "Walk";
                         });

}  // namespace
}  // namespace quorvex
