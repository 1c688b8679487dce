// The one table of profile keys: every key in it is loaded into its setting, known to the
// check where it stands, and listed in the README; and the configuration stands on its own.
#include "config/profile_keys.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/profile_check.h"
#include "support/memory_file_system.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

struct EndsNothing : SettingsFailures {
  void fail(const SettingsFailure&) override {}
};

/// A value for key that differs from its default, as the profile writes it.
std::string valueFor(const ProfileKey& key) {
  if (key.kind == KeyKind::TrueFalse) return key.flagDefault ? "False" : "True";
  return std::string("v-") + key.section + "-" + key.key;
}

/// A profile giving just key, in its own section; enough besides for a run to start.
std::string profileWith(const ProfileKey& key) {
  return std::string("[") + key.section + "]\n" + key.key + "=" + valueFor(key) + "\n";
}

TEST(ProfileKeys, EveryKeyIsLoadedIntoItsSettingForTheCallersThatReadIt) {
  for (const ProfileKey& key : profileKeys()) {
    SCOPED_TRACE(std::string(key.section) + "/" + key.key);
    MemoryFileSystem files;
    files.addFile("/bbs/Q.INI", profileWith(key));
    HostData hostData;
    hostData.displayDirectory = "/dsp/";
    hostData.user.userFlags = key.readers == KeyReaders::Mono ? 0 : kColourTerminal;
    Settings settings;
    settings.profilePath = "/bbs/Q.INI";
    EndsNothing failures;
    loadSettings(settings, files, hostData, failures);
    switch (key.kind) {
      case KeyKind::TrueFalse:
        EXPECT_NE(settings.*key.flag, key.flagDefault);
        break;
      case KeyKind::Text:
        EXPECT_EQ(settings.*key.text, valueFor(key));
        break;
      case KeyKind::OptionalText:
      case KeyKind::Prompt:
        EXPECT_EQ(settings.*key.optionalText, valueFor(key));
        break;
    }
  }
}

TEST(ProfileKeys, TheCheckKnowsEveryKeyWhereItStands) {
  for (const ProfileKey& key : profileKeys()) {
    SCOPED_TRACE(std::string(key.section) + "/" + key.key);
    MemoryFileSystem files;
    files.addFile("/bbs/Q.INI", profileWith(key));
    HostData hostData;
    hostData.displayDirectory = "/dsp/";
    Settings settings;
    settings.profilePath = "/bbs/Q.INI";
    std::vector<Finding> findings;
    checkSettings(settings, files, hostData, true, findings);
    for (const Finding& finding : findings) {
      EXPECT_NE(finding.kind, FindingKind::UnknownKey) << finding.text;
      EXPECT_NE(finding.kind, FindingKind::WrongSection) << finding.text;
      EXPECT_NE(finding.kind, FindingKind::UnknownSection) << finding.text;
      EXPECT_NE(finding.kind, FindingKind::BoolValue) << finding.text;
    }
  }
}

TEST(ProfileKeys, TheReadmeListsTheTable) {
  std::string readme = testing::readWholeFile(QUORVEX_SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find(profileKeyTable()), std::string::npos)
      << "README.md lacks the profile table:\n"
      << profileKeyTable();
}

TEST(ProfileKeys, TheConfigurationIncludesNothingOfTheViewer) {
  for (const auto& entry : std::filesystem::directory_iterator(QUORVEX_SOURCE_DIR "/src/config")) {
    std::string text = testing::readWholeFile(entry.path().string());
    EXPECT_EQ(text.find("#include \"viewer/"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace quorvex
