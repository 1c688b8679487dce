// loadSettings handed a collecting failure handler: what would end a run is recorded, and
// reading goes on.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "support/memory_file_system.h"

namespace quorvex {
namespace {

// Collects what loadSettings reports instead of ending the run, so a test can look at all the
// failures of one load together. A Loaded object sets up the host data and an optional profile,
// and its constructor runs the load, so the results can be read as soon as it exists. The order of
// missingPrompts is the order of the reports.
struct Collected : SettingsFailures {
  void fail(const SettingsFailure& failure) override {
    if (failure.kind == SettingsFailure::NoMenuScreen) {
      missingMenuPattern = failure.subject;
    } else {
      missingPrompts.push_back(failure.subject);
    }
  }
  std::optional<std::string> missingMenuPattern;
  std::vector<std::string> missingPrompts;
};

struct Loaded {
  Loaded(const std::string& profile, bool colour) {
    // An empty string means that no profile exists at all, not that the profile is an empty file.
    if (!profile.empty()) files.addFile("/bbs/Q.INI", profile);
    hostData.displayDirectory = "/dsp/";
    hostData.user.userFlags = colour ? kColourTerminal : 0;
    state.profilePath = "/bbs/Q.INI";
    loadSettings(state, files, hostData, found);
  }
  HostData hostData;
  MemoryFileSystem files;
  Settings state;
  Collected found;
};

TEST(SettingsFindings, AMissingProfileRecordsTheMenuPatternAndEveryPromptInOrder) {
  Loaded loaded("", true);
  EXPECT_EQ(loaded.found.missingMenuPattern, "/dsp/.A*");
  EXPECT_EQ(loaded.found.missingPrompts,
            (std::vector<std::string>{"Menu", "MenuNX", "Auto", "AutoNX"}));
}

TEST(SettingsFindings, ReadsOnPastAMissingPromptAndKeepsTheOnesFound) {
  const std::string profile =
      "[General]\nShowFile=MENU\nRootName=B-\n[ListColor]\nText=T\n"
      "[PromptColor]\nMenuNX=nx\nAutoNX=anx\n[PromptMono]\nMenu=m\nMenuNX=m\nAuto=m\nAutoNX=m\n";
  // PromptMono defines Menu and Auto, yet both are reported missing for the colour caller: the
  // other section does not stand in for absent prompts.
  Loaded colour(profile, true);
  colour.files.addFile("/dsp/MENU.ASC", "menu");
  EXPECT_EQ(colour.found.missingMenuPattern, "/dsp/MENU.A*");  // added after the load
  EXPECT_EQ(colour.found.missingPrompts, (std::vector<std::string>{"Menu", "Auto"}));
  EXPECT_EQ(colour.state.MenuNX, "nx");
  EXPECT_EQ(colour.state.AutoNX, "anx");
  EXPECT_EQ(colour.state.RootName, "B-");
  EXPECT_EQ(colour.state.listTextColour, "T");

  Loaded mono(profile, false);
  EXPECT_TRUE(mono.found.missingPrompts.empty());
  EXPECT_EQ(mono.state.Menu, "m");
}

TEST(SettingsFindings, AutoReadWithoutAMenuScreenIsNoFinding) {
  // ShowFile is absent too, but with AutoRead on that yields the name NOFILE and no report.
  Loaded loaded("[General]\nAutoRead=1\n[PromptMono]\nMenu=a\nMenuNX=b\nAuto=c\nAutoNX=d\n", false);
  EXPECT_EQ(loaded.found.missingMenuPattern, std::nullopt);
  EXPECT_EQ(loaded.state.showFileName, "NOFILE");
  EXPECT_TRUE(loaded.found.missingPrompts.empty());
}

}  // namespace
}  // namespace quorvex
