// The manual page and --help describe the same host options, so neither falls behind the other.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/parse_host_options.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

const std::string kManPage = "doc/quorvex.1.in";

/// The options --help lists: a line indented by two blanks starts with each, the name ending
/// at a blank, an '=' or the line's end (prose that wraps onto "  --name)." is no option).
std::set<std::string> usageOptions(const std::string& usage) {
  std::set<std::string> options;
  for (const std::string& line : testing::splitLines(usage)) {
    if (!line.starts_with("  --")) continue;
    size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", 4);
    if (end != std::string::npos && line[end] != ' ' && line[end] != '=') continue;
    options.insert(line.substr(2, end == std::string::npos ? end : end - 2));
  }
  return options;
}

/// The options the manual page's OPTIONS section describes: the tag line of each .TP entry.
std::set<std::string> manPageOptions(const std::string& roff) {
  std::set<std::string> options;
  bool inOptions = false, tagNext = false;
  for (const std::string& line : testing::splitLines(roff)) {
    if (line.starts_with(".SH")) {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    if (!inOptions) continue;
    if (line == ".TP") {
      tagNext = true;
      continue;
    }
    if (!tagNext) continue;
    tagNext = false;
    // ".BI \-\-display\-dir " DIR"": the macro, then the option with its dashes escaped.
    std::istringstream words(line);
    std::string macro, tag;
    words >> macro >> tag;
    std::string option;
    for (size_t i = 0; i < tag.size(); ++i) {
      if (tag.compare(i, 2, "\\-") == 0) ++i;
      option += tag[i];
    }
    options.insert(option);
  }
  return options;
}

/// What to fix so that the two agree, one line per option.
std::vector<std::string> disagreements(const std::string& usage, const std::string& roff) {
  std::set<std::string> listed = usageOptions(usage), described = manPageOptions(roff);
  std::vector<std::string> fixes;
  for (const std::string& option : listed) {
    if (!described.contains(option)) {
      fixes.push_back(option +
                      " is in --help (kHostUsage) but not in the manual page: add a .TP "
                      "entry for it under .SH OPTIONS in " +
                      kManPage);
    }
  }
  for (const std::string& option : described) {
    if (!listed.contains(option)) {
      fixes.push_back(option + " is in the manual page " + kManPage +
                      " but not in --help (kHostUsage): list it there or drop it from the page");
    }
  }
  return fixes;
}

TEST(ManPage, DescribesExactlyTheOptionsOfHelp) {
  std::string roff = testing::readWholeFile(std::string(QUORVEX_SOURCE_DIR) + "/" + kManPage);
  ASSERT_TRUE(manPageOptions(roff).contains("--display-dir")) << "cannot read " << kManPage;
  ASSERT_TRUE(usageOptions(kHostUsage).contains("--display-dir"));
  for (const std::string& fix : disagreements(kHostUsage, roff)) ADD_FAILURE() << fix;
}

// Each form reads its own options: one a piece forgot would be listed but unknown.
TEST(ManPage, EveryOptionOfHelpIsOneTheCommandLineReads) {
  ASSERT_TRUE(usageOptions(kHostUsage).contains("--listen-ssh"));
  for (const std::string& option : usageOptions(kHostUsage)) {
    std::vector<const char*> argv{"quorvex", option.c_str(), "bob", "auto"};
    HostOptions options;
    std::optional<std::string> error =
        parseHostOptions(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_FALSE(error && error->starts_with("unknown option: " + option)) << *error;
  }
}

TEST(ManPage, AMismatchNamesTheOptionToDocument) {
  const std::string usage =
      "usage: quorvex [OPTIONS]\n"
      "  --listen PORT         answer calls on PORT, --like this\n"
      "                        --not-an-option, only a continued description\n"
      "  With --listen, prose that wraps onto an indented\n"
      "  --machine).\n"
      "  --mono                no colour\n";
  const std::string roff =
      ".SH OPTIONS\n.TP\n.B \\-\\-mono\nNo colour.\n.TP\n.BI \\-\\-users \" FILE\"\nAccounts.\n"
      ".SH MODULE ARGUMENTS\n.TP\n.B \\-N\nNo closing title.\n";
  std::vector<std::string> fixes = disagreements(usage, roff);
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_TRUE(fixes[0].starts_with("--listen is in --help")) << fixes[0];
  EXPECT_TRUE(fixes[1].starts_with("--users is in the manual page")) << fixes[1];
}

}  // namespace
}  // namespace quorvex
