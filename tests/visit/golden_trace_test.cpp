// The road of one request through the real quorvex binary, checked against a committed trace:
// menu screen, prompt with the updated bulletins, 7, the bulletin, Enter, the menu again, Q.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::localTime;
using testing::readWholeFile;
using testing::runQuorvex;
using testing::splitLines;
using testing::TempDir;

const std::string kFixture = std::string(QUORVEX_SOURCE_DIR) + "/tests/visit/fixtures/golden/";

/// The fixture's board in a temporary directory, with file times set against the last call
/// of 2024-06-01 12:00: bulletin 7 changed one minute after it (its .ANS; the .ASC is older),
/// bulletin 3 in that same minute, bulletin 12 long after.
struct GoldenBoard {
  GoldenBoard() {
    const time_t old = localTime(2024, 5, 1, 9, 30);
    struct {
      const char* name;
      time_t modified;
    } files[] = {
        {"MENU.ANS", old},
        {"MENU.ASC", old},
        {"BLT-3.ASC", localTime(2024, 6, 1, 12, 0, 59)},
        {"BLT-7.ANS", localTime(2024, 6, 1, 12, 1)},
        {"BLT-7.ASC", old},
        {"BLT-12.ANS", localTime(2025, 1, 2, 3, 4)},
    };
    for (const auto& file : files) {
      dir.write(std::string("dsp/") + file.name, readWholeFile(kFixture + file.name),
                file.modified);
    }
    dir.write("bin/QUORVEX.INI", readWholeFile(kFixture + "QUORVEX.INI"));
  }

  std::vector<std::string> arguments(const std::string& input) const {
    return {"--display-dir", dir.slash() + "dsp",      "--module", dir.slash() + "bin/QUORVEX.EXE",
            "--last-call",   "2024-06-01 12:00",       "--input",  input,
            "--trace",       dir.slash() + "trace.txt"};
  }
  std::vector<std::string> trace() const {
    return splitLines(readWholeFile(dir.slash() + "trace.txt"));
  }

  TempDir dir;
};

TEST(GoldenTrace, OneRequestFromMenuToQuit) {
  GoldenBoard board;
  std::string out, err;
  ASSERT_EQ(runQuorvex(board.arguments(kFixture + "input.txt"), out, err), 0) << err;
  EXPECT_EQ(err, "");

  std::vector<std::string> expected = splitLines(readWholeFile(kFixture + "expected.trace"));
  std::vector<std::string> actual = board.trace();
  ASSERT_FALSE(expected.empty());
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    EXPECT_EQ(i < actual.size() ? actual[i] : "<missing>",
              i < expected.size() ? expected[i] : "<none expected>")
        << "trace line " << i + 1;
  }

  // The colour form of bulletin 7 reached the screen, cut before its SAUCE record.
  EXPECT_NE(out.find("\x1b[1;33mOpening hours\x1b[0m"), std::string::npos) << out;
  EXPECT_NE(out.find("Every night from 22:00."), std::string::npos) << out;
  EXPECT_EQ(out.find("SAUCE"), std::string::npos);
}

TEST(GoldenTrace, EndOfInputIsAHangupAndStillExitsCleanly) {
  GoldenBoard board;
  std::string keys = board.dir.write("keys.txt", "7\n");
  std::string out, err;
  ASSERT_EQ(runQuorvex(board.arguments(keys), out, err), 0) << err;
  std::vector<std::string> trace = board.trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace.back(), "hangup");
  EXPECT_EQ(trace[trace.size() - 2],
            "write \"\\x07Press [\\x03"
            "Enter\\x07] to continue...\\x09\"");
}

TEST(GoldenTrace, AFailureMessageStillExitsCleanly) {
  TempDir dir;  // no profile and no menu screen
  std::string keys = dir.write("keys.txt", "\n");
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--display-dir", dir.path, "--module", dir.slash() + "NONE.EXE", "--input",
                        keys, "--trace", dir.slash() + "trace.txt", "--mono"},
                       out, err),
            0)
      << err;
  std::vector<std::string> trace = splitLines(readWholeFile(dir.slash() + "trace.txt"));
  EXPECT_EQ(trace, (std::vector<std::string>{"write \"\\x01"
                                             "File not found: '\\x03" +
                                                 dir.slash() + ".A*\\x01'\"",
                                             "write \"\\x0a\\x07Press [\\x03"
                                             "Enter\\x07] to continue...\\x09\"",
                                             "return"}));
}

}  // namespace
}  // namespace quorvex
