// The README's ban filter, run as a sysop runs it: the sed expression taken from README.md
// itself, so that what the README says and what the tests check cannot drift apart.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex::testing {

/// The script of the README's `sed -nE '...'` ban filter; empty when the README has none.
inline std::string readmeBanFilter() {
  const std::string readme = readWholeFile(std::string(QUORVEX_SOURCE_DIR) + "/README.md");
  const std::string command = "sed -nE '";
  size_t start = readme.find(command);
  if (start == std::string::npos) return "";
  start += command.size();
  size_t end = readme.find('\'', start);
  return end == std::string::npos ? "" : readme.substr(start, end - start);
}

/// The addresses the README's ban filter reads from the log at path, one per matching line.
inline std::vector<std::string> bannedAddresses(const std::string& path) {
  std::string script = readmeBanFilter();
  EXPECT_FALSE(script.empty()) << "README.md shows no sed -nE '...' ban filter";
  std::optional<std::string> out = runProgram({"sed", "-nE", script, path});
  EXPECT_TRUE(out) << "sed did not run the README's filter: " << script;
  return out ? splitLines(*out) : std::vector<std::string>{};
}

}  // namespace quorvex::testing
