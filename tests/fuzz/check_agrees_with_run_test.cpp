// The board check and the run agree over every board of the fuzz corpus: the check reports a
// start-up problem exactly when a colour or a monochrome visit ends with a failure message
// before the menu or the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fuzz_targets.h"
#include "support/test_support.h"
#include "support/trace_lines.h"
#include "viewer/module_check.h"

namespace quorvex {
namespace {

TEST(CheckAgreesWithRun, OverTheModuleRunCorpus) {
  const std::filesystem::path folder = std::filesystem::path(QUORVEX_CORPUS_DIR) / "module_run";
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no corpus in " << folder;
  int startUpFailures = 0;
  for (const std::filesystem::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    fuzz::ModuleRunBoard board;
    fuzz::readModuleRunInput(testing::readWholeFile(input.string()), board);

    bool problem = false;
    for (const Finding& finding : checkModule(board.files, board.hostData, board.argv, false)) {
      problem = problem || isStartUpProblem(finding.kind);
    }
    bool fails = false;
    const std::vector<std::string> arguments(board.argv.begin() + 1, board.argv.end());
    for (bool colour : {true, false}) {
      HostData caller = board.hostData;
      caller.user.userFlags = colour ? kColourTerminal : 0;
      testing::VisitResult result =
          testing::visit(board.files, caller, board.argv[0], arguments, board.keys);
      fails = fails || testing::endsAtStartUp(result.trace);
    }
    EXPECT_EQ(problem, fails);
    startUpFailures += fails ? 1 : 0;
  }
  // The corpus holds boards of both sorts, so the comparison says something either way.
  EXPECT_GT(startUpFailures, 0);
  EXPECT_LT(startUpFailures, static_cast<int>(inputs.size()));
}

}  // namespace
}  // namespace quorvex
