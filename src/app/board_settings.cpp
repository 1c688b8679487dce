#include "app/board_settings.h"

#include <map>

#include "app/form_options.h"
#include "app/setting_keys.h"
#include "config/profile_check.h"

namespace quorvex {
namespace {

/// Blanks, and a CR however many a line ends with.
constexpr char kBlanks[] = " \t\r\v\f";

std::string_view trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

/// A key as a problem shows it: a stray line of kilobytes needs only its start.
std::string shownKey(std::string_view key) {
  constexpr size_t kShownKeyLength = 60;
  std::string shown = escapedAndCut(key.substr(0, kShownKeyLength));
  return key.size() > kShownKeyLength ? shown + "..." : shown;
}

bool isRelativePath(const std::string& value) {
  return !value.starts_with('/') && value.find("://") == std::string::npos;
}

/// Why the command line would refuse the value, or empty when it takes it.
std::string refusal(const BoardSetting& setting) {
  std::vector<std::string> words = settingWords(setting);
  if (words.empty()) return "";  // a switch set to no: nothing to read
  std::vector<const char*> argv{"quorvex"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  HostOptions scratch;
  OptionWords option(static_cast<int>(words.size()) + 1, argv.data(), 1);
  OptionRead read = parseFormOption(option, scratch);
  if (!read.known) return "is no option of this program";
  if (!read.error) return "";
  // "--max-nodes: expected 1-10000" is about the key this line names.
  std::string reason = *read.error;
  const std::string name = "--" + setting.key;
  if (reason.starts_with(name)) {
    reason.erase(0, name.size());
    if (reason.starts_with(':')) reason.erase(0, 1);
    if (reason.starts_with(' ')) reason.erase(0, 1);
  }
  return reason;
}

}  // namespace

std::vector<std::string> settingWords(const BoardSetting& setting) {
  const SettingKey* key = findSettingKey(setting.key);
  if (key != nullptr && key->metavar.empty()) {
    return setting.value == "yes" ? std::vector<std::string>{"--" + setting.key}
                                  : std::vector<std::string>{};
  }
  return {"--" + setting.key, setting.value};
}

BoardSettings readBoardSettings(std::string_view text, const std::string& where,
                                const std::string& folder) {
  BoardSettings read;
  std::map<std::string, int> firstLine;
  int number = 0;
  auto problem = [&](const std::string& what) {
    read.problems.push_back(
        {FindingKind::BoardSettings, where + ":" + std::to_string(number), what});
  };
  std::vector<const char*> names;
  for (const SettingKey& key : settingKeys()) names.push_back(key.name.c_str());
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = trimmed(line);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.find('\0') != std::string_view::npos) {
      // An option's value ends at its first NUL: the file's would mean something else.
      problem("a line holding a NUL byte");
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem("\"" + shownKey(line) + "\" is no \"key = value\" line");
      continue;
    }
    std::string key(trimmed(line.substr(0, equals)));
    std::string value(trimmed(line.substr(equals + 1)));
    const SettingKey* known = findSettingKey(key);
    if (known == nullptr) {
      std::string what = key.empty() ? "a line without a key" : shownKey(key) + " is no setting";
      if (const char* close = key.empty() ? nullptr : closestName(key, names)) {
        what += std::string("; did you mean ") + close + "?";
      }
      problem(what);
      continue;
    }
    if (auto first = firstLine.find(key); first != firstLine.end()) {
      problem(key + " is set again (first at line " + std::to_string(first->second) + ")");
      continue;
    }
    firstLine[key] = number;
    BoardSetting setting{number, key, value};
    if (known->metavar.empty()) {
      if (value != "yes" && value != "no") {
        problem(key + " is a switch: yes or no, not \"" + escapedAndCut(value) + "\"");
        continue;
      }
    } else if (value.empty()) {
      problem(key + " needs a value (" + known->metavar + ")");
      continue;
    } else if (known->path && isRelativePath(value)) {
      setting.value = folder + value;
    }
    if (std::string reason = refusal(setting); !reason.empty()) {
      // Escaped, so a problem stays one line; the value once, where the parser's words end
      // with it ("got ebcdic").
      bool quoted = reason.ends_with(" " + setting.value);
      problem(key + (quoted ? "" : " = " + escapedAndCut(value)) + ": " + escapedAndCut(reason));
      continue;
    }
    read.settings.push_back(std::move(setting));
  }
  return read;
}

}  // namespace quorvex
