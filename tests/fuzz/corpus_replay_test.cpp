// Replays the committed fuzz corpus, seeds and past findings alike, through the fuzz entry
// points, so an ordinary test run catches a fault that fuzzing once found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "fuzz_targets.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

// A type of its own, so the replay catches just the failures reported through the handler. Any
// other exception passes the catch and ends the test through googletest.
struct BrokenExpectation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throwing unwinds out of the entry point, so one bad input is reported and the replay carries on
// with the next.
[[noreturn]] void throwBroken(const char* what) {
  throw BrokenExpectation(what);
}

// The folder name serves as the corpus subfolder and as the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct Target {
  const char* folder;
  void (*entry)(const uint8_t*, size_t);
};

/// Names the target in test listings rather than dumping its bytes.
void PrintTo(const Target& target, std::ostream* out) {
  *out << target.folder;
}

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryInputRunsCleanly) {
  const Target& target = GetParam();
  std::filesystem::path folder = std::filesystem::path(QUORVEX_CORPUS_DIR) / target.folder;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes failures come in the same order on each run.
  std::sort(inputs.begin(), inputs.end());
  // Without this an empty corpus would pass unnoticed. It stands before the handler is set, so
  // returning here leaves no handler behind.
  ASSERT_FALSE(inputs.empty()) << "no corpus in " << folder;

  fuzz::setFailureHandler(throwBroken);
  for (const std::filesystem::path& input : inputs) {
    std::string bytes = testing::readWholeFile(input.string());
    try {
      target.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const BrokenExpectation& broken) {
      // A non-fatal failure, so the remaining inputs still run.
      ADD_FAILURE() << input.filename().string() << ": " << broken.what();
    }
  }
  // The handler is not tied to this test, so it is taken back before other tests run.
  fuzz::setFailureHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CorpusReplay,
    ::testing::Values(Target{"profile_reader", fuzz::fuzzProfileReader},
                      Target{"option_scanner", fuzz::fuzzOptionScanner},
                      Target{"module_run", fuzz::fuzzModuleRun},
                      Target{"telnet_codec", fuzz::fuzzTelnetCodec},
                      Target{"proxy_v1", fuzz::fuzzProxyV1}, Target{"proxy_v2", fuzz::fuzzProxyV2},
                      Target{"door32_sys", fuzz::fuzzDoor32Sys},
                      Target{"door_sys", fuzz::fuzzDoorSys}, Target{"dorinfo", fuzz::fuzzDorInfo},
                      Target{"escape_sequence", fuzz::fuzzEscapeSequence},
                      Target{"websocket_frames", fuzz::fuzzWebSocketFrames},
                      Target{"board_settings", fuzz::fuzzBoardSettings}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace quorvex
