// Random board.conf bytes through the one settings reader: every line is a setting or a
// problem naming it, every problem one printable line, every setting read back the same and
// taken by the command line's parsing as it stands.
#include <string>

#include "app/board_settings.h"
#include "app/form_options.h"
#include "app/setting_keys.h"
#include "fuzz_targets.h"

namespace quorvex::fuzz {
namespace {

constexpr char kWhere[] = "board.conf";
constexpr char kFolder[] = "/nonexistent-board/";

/// The command line's parsing of the setting's words, on fresh options: its error, if any.
bool parsesCleanly(const BoardSetting& setting) {
  std::vector<std::string> words = settingWords(setting);
  if (words.empty()) return true;
  std::vector<const char*> argv{"quorvex"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  HostOptions options;
  OptionWords option(static_cast<int>(words.size()) + 1, argv.data(), 1);
  OptionRead read = parseFormOption(option, options);
  return read.known && !read.error && option.index == static_cast<int>(words.size());
}

}  // namespace

void fuzzBoardSettings(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(splitLines(text).size());
  BoardSettings read = readBoardSettings(text, kWhere, kFolder);
  check(static_cast<int>(read.settings.size() + read.problems.size()) <= lines,
        "at most one setting or problem per line");
  for (const Finding& problem : read.problems) {
    check(problem.kind == FindingKind::BoardSettings, "a problem of the settings");
    check(problem.where.starts_with(std::string(kWhere) + ":"), "a problem names the file");
    int line = std::stoi(problem.where.substr(sizeof kWhere));
    check(line >= 1 && line <= lines, "a problem names one of the lines");
    check(!problem.text.empty() && problem.text.size() < 1024, "a problem is a short text");
    for (char c : problem.text) check(c >= 0x20 && c <= 0x7E, "a problem is one printable line");
  }
  int previous = 0;
  std::string again;
  for (const BoardSetting& setting : read.settings) {
    check(setting.line > previous, "settings in line order, one a line");
    previous = setting.line;
    check(findSettingKey(setting.key) != nullptr, "a setting has a known key");
    check(parsesCleanly(setting), "the command line takes a setting as read");
    again += setting.key + " = " + setting.value + "\n";
  }
  // The settings written out as lines are read back as the same settings (paths already
  // start with the folder, so they stay as they are).
  BoardSettings reread = readBoardSettings(again, kWhere, kFolder);
  check(reread.problems.empty(), "settings written out have no problem");
  check(reread.settings.size() == read.settings.size(), "settings written out read back");
  for (size_t i = 0; i < reread.settings.size() && i < read.settings.size(); ++i) {
    check(reread.settings[i].key == read.settings[i].key &&
              reread.settings[i].value == read.settings[i].value,
          "a setting written out reads back the same");
  }
}

}  // namespace quorvex::fuzz
