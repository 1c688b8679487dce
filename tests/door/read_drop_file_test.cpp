/*
 * Runs readDropFile and findDropFile on real files in temporary directories. findDropFile turns a
 * directory and an optional node into the path of one file, judging by names; readDropFile opens a
 * path, settles the format by its name or else by its lines, and parses it. Both return false on
 * failure with one message that starts with the path. The parsing itself is tested on strings
 * elsewhere, so these cases deal with names, file types, sizes and permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/drop_file.h"
#include "door/drop_file_fixtures.h"
#include "door/find_drop_file.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace quorvex {
namespace {

using testing::door32Sys;
using testing::doorSys;
using testing::dorInfo;
using testing::joined;
using testing::TempDir;

TEST(ReadDropFile, TakesTheFormatFromTheNameInAnyLetterCase) {
  TempDir dir;
  struct {
    const char* name;
    std::string text;
    DropFormat format;
    // DOOR32.SYS and DOOR.SYS carry the node in their text, 3 in both fixtures, whatever the file
    // is called. A DORINFO file has it in its name alone: dorinfo2.def gives 2, and a name without
    // a number gives none.
    std::optional<int> node;
  } cases[] = {
      {"door32.sys", joined(door32Sys()), DropFormat::Door32Sys, 3},
      {"Door.Sys", joined(doorSys()), DropFormat::DoorSys, 3},
      {"dorinfo2.def", joined(dorInfo()), DropFormat::DorInfo, 2},
      {"DORINFO12.DEF", joined(dorInfo()), DropFormat::DorInfo, 12},
      {"DORINFO.DEF", joined(dorInfo()), DropFormat::DorInfo, std::nullopt},
      // A file under a name of the sysop's: its lines tell the format.
      {"caller.txt", joined(door32Sys()), DropFormat::Door32Sys, 3},
      {"node3.drop", joined(doorSys()), DropFormat::DoorSys, 3},
      {"info.def", joined(dorInfo()), DropFormat::DorInfo, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropFile got;
    std::string error;
    ASSERT_TRUE(readDropFile(dir.write(c.name, c.text), got, error)) << error;
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.node, c.node);
    // The DORINFO fixture is written in capitals and the parser keeps the case, so the expected
    // letters depend on the format.
    EXPECT_EQ(got.realName.substr(0, 3), c.format == DropFormat::DorInfo ? "ADA" : "Ada");
  }
}

TEST(ReadDropFile, RefusesWhatIsNoDropFileWithOneMessage) {
  TempDir dir;
  // The directory and the FIFO below bear valid drop file names, so the refusal must come from the
  // kind of file.
  std::string directory = dir.path + "/DOOR.SYS";
  mkdir(directory.c_str(), 0755);
  std::string fifo = dir.path + "/DOOR32.SYS";
  // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
  // and hang the test.
  mkfifo(fifo.c_str(), 0644);
  // Starts as a valid DOOR.SYS, so size is the one reason to refuse it: 64 KiB of blanks plus the
  // fixture is over the limit.
  std::string large = dir.write("door.sys", joined(doorSys()) + std::string(64 * 1024, ' '));
  // The length of 16 is given because the text contains zero bytes.
  std::string binary = dir.write("drop.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  std::string unknown = dir.write("drop.txt", "Hello sysop,\nplease call me back.\n");
  std::string empty = dir.write("drop.dat", "\r\n");
  struct {
    std::string path;
    std::string message;
  } cases[] = {
      {directory, directory + ": a directory, not a drop file"},
      {fifo, fifo + ": not a regular file, so not a drop file"},
      {large, large + ": larger than 64 KiB, so not a drop file"},
      {binary, binary + ":1: not a drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"},
      {unknown, unknown + ":1: not a drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"},
      {empty, empty + ":1: empty; not a drop file"},
      {dir.path + "/missing.sys",
       dir.path + "/missing.sys: cannot be opened: No such file or directory"},
  };
  for (const auto& c : cases) {
    DropFile got;
    std::string error;
    EXPECT_FALSE(readDropFile(c.path, got, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(ReadDropFile, ReadsAFileOfTheLargestSize) {
  TempDir dir;
  std::string text = joined(doorSys());
  // Pads with blanks to exactly the limit, the largest size still accepted. The padding forms one
  // more blank line, which must not disturb the parse.
  text.resize(kMaxDropFileBytes, ' ');
  DropFile got;
  std::string error;
  EXPECT_TRUE(readDropFile(dir.write("DOOR.SYS", text), got, error)) << error;
}

/// readDropFile's message for path, read as an unprivileged user (root reads every file).
std::optional<std::string> messageReadingUnprivileged(const std::string& path) {
  // Returns "read" on success, so that if the file was readable after all, the comparison fails
  // with a visible word instead of an empty message.
  return testing::runUnprivileged([&] {
    DropFile got;
    std::string error;
    return readDropFile(path, got, error) ? std::string("read") : error;
  });
}

TEST(ReadDropFile, NamesAFileItMayNotRead) {
  if (std::optional<std::string> why = testing::whyNotUnprivileged()) GTEST_SKIP() << *why;
  TempDir dir;
  std::string path = dir.write("DOOR.SYS", joined(doorSys()));
  // Mode 0 takes the read permission from the owner too, so it does not matter which unprivileged
  // user reads.
  chmod(path.c_str(), 0);
  EXPECT_EQ(messageReadingUnprivileged(path), path + ": cannot be opened: Permission denied");
}

// The order of preference is DOOR32.SYS, DOOR.SYS, then DORINFO. Among DORINFO files the node's
// own number comes first, then the one without a number; a single file needs no node. Anything
// ambiguous is an error, because a guess could pick another caller's file.
TEST(FindDropFile, PicksByNameAndNode) {
  struct {
    const char* what;
    std::vector<std::string> files;
    std::optional<int> node;
    std::string found;  // empty: an error
    std::string message;
  } cases[] = {
      {"DOOR32.SYS before DOOR.SYS",
       {"DOOR.SYS", "door32.sys", "DORINFO1.DEF"},
       1,
       "door32.sys",
       ""},
      {"DOOR.SYS before DORINFO", {"dorinfo1.def", "Door.Sys"}, std::nullopt, "Door.Sys", ""},
      {"the node's DORINFO",
       {"DORINFO1.DEF", "DORINFO2.DEF", "DORINFO.DEF"},
       2,
       "DORINFO2.DEF",
       ""},
      {"one DORINFO needs no node",
       {"dorinfo4.def", "readme.txt"},
       std::nullopt,
       "dorinfo4.def",
       ""},
      {"DORINFO.DEF when the node has none", {"DORINFO.DEF", "DORINFO1.DEF"}, 5, "DORINFO.DEF", ""},
      {"several DORINFO without a node",
       {"DORINFO1.DEF", "DORINFO2.DEF"},
       std::nullopt,
       "",
       ": several DORINFO files (DORINFO1.DEF, DORINFO2.DEF); name the node (--node N)"},
      {"none for the node",
       {"DORINFO1.DEF", "DORINFO2.DEF"},
       3,
       "",
       ": no drop file here (DOOR32.SYS, DOOR.SYS or DORINFO3.DEF)"},
      {"one name in two letter cases",
       {"DOOR.SYS", "door.sys"},
       std::nullopt,
       "",
       ": DOOR.SYS more than once (DOOR.SYS, door.sys); remove the stale one"},
      {"the node's DORINFO in two letter cases",
       {"DORINFO2.DEF", "dorinfo2.def", "DORINFO1.DEF"},
       2,
       "",
       ": DORINFO2.DEF more than once (DORINFO2.DEF, dorinfo2.def); remove the stale one"},
      {"nothing that looks like one",
       {"DORINFOA.DEF", "DOOR32.TXT", "MYDOOR.SYS"},
       std::nullopt,
       "",
       ": no drop file here (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"},
      {"an empty directory",
       {},
       1,
       "",
       ": no drop file here (DOOR32.SYS, DOOR.SYS or DORINFO1.DEF)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory per row, since a file left from an earlier row would change the choice.
    TempDir dir;
    // The content is no valid drop file, which shows that the choice rests on names alone.
    for (const std::string& name : c.files) dir.write(name, "x");
    std::string found;
    std::string error;
    // The path is passed with a trailing slash, yet the messages must show it without one and the
    // found path must not double it.
    bool ok = findDropFile(dir.path + "/", c.node, found, error);
    if (c.found.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, dir.path + c.message);
    } else {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(found, dir.path + "/" + c.found);
    }
  }
}

TEST(FindDropFile, TakesAFileAsNamedAndNamesAMissingOne) {
  TempDir dir;
  // Neither the name nor the content looks like a drop file: a path to a file is returned as
  // given.
  std::string named = dir.write("node1/caller.dat", "x");
  std::string found;
  std::string error;
  EXPECT_TRUE(findDropFile(named, std::nullopt, found, error));
  EXPECT_EQ(found, named);
  EXPECT_FALSE(findDropFile(dir.path + "/node9", 9, found, error));
  EXPECT_EQ(error, dir.path + "/node9: No such file or directory");
}

}  // namespace
}  // namespace quorvex
