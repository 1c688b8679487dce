#include "app/setting_keys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/form_options.h"
#include "app/parse_host_options.h"

namespace quorvex {
namespace {

constexpr size_t kDescriptionColumn = 24;

/// Options of the board's and the accounts' pieces that a served board reads too; every
/// option of the listener's, the balancer's, the web's and SSH's pieces is a key by itself.
struct NamedKey {
  const char* name;
  bool everyUse;
};
constexpr NamedKey kOtherPiecesKeys[] = {
    {"board-name", true}, {"charset", true},     {"mono", true},
    {"ansi", true},       {"display-dir", true}, {"users", true},
    {"spool", true},      {"trace", false},      {"no-new-users", false},
};

bool isPathMetavar(const std::string& metavar) {
  return metavar == "FILE" || metavar == "DIR" || metavar == "PATH";
}

std::vector<SettingKey> buildKeys() {
  const std::vector<SettingKey> all = optionsOfUsage(kHostUsage);
  std::vector<std::string> served;
  for (const char* usage : {kListenerUsage, kBalancerUsage, kWebUsage, kSshUsage}) {
    for (const SettingKey& option : optionsOfUsage(usage)) served.push_back(option.name);
  }
  std::vector<SettingKey> keys;
  for (SettingKey option : all) {
    const NamedKey* named = nullptr;
    for (const NamedKey& candidate : kOtherPiecesKeys) {
      if (option.name == candidate.name) named = &candidate;
    }
    bool servedOption = std::find(served.begin(), served.end(), option.name) != served.end();
    if (named == nullptr && !servedOption) continue;
    option.path = isPathMetavar(option.metavar);
    option.everyUse = named != nullptr && named->everyUse;
    keys.push_back(std::move(option));
  }
  return keys;
}

/// text cut into lines of at most width characters, at blanks.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  constexpr const char* kBlanks = " \t\n\r\f\v";
  for (size_t start = text.find_first_not_of(kBlanks); start != std::string::npos;) {
    size_t end = std::min(text.find_first_of(kBlanks, start), text.size());
    std::string word = text.substr(start, end - start);
    start = text.find_first_not_of(kBlanks, end);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<SettingKey> optionsOfUsage(const std::string& usage) {
  std::vector<SettingKey> options;
  SettingKey* last = nullptr;  // the option whose description a deeper line goes on with
  for (size_t from = 0; from < usage.size();) {
    size_t lineEnd = std::min(usage.find('\n', from), usage.size());
    std::string line = usage.substr(from, lineEnd - from);
    from = lineEnd + 1;
    if (last != nullptr && line.size() > kDescriptionColumn &&
        line.find_first_not_of(' ') == kDescriptionColumn) {
      last->meaning += (last->meaning.empty() ? "" : " ") + line.substr(kDescriptionColumn);
      continue;
    }
    last = nullptr;
    if (!line.starts_with("  --")) continue;
    size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", 4);
    if (end == std::string::npos) end = line.size();
    if (end < line.size() && line[end] != ' ') continue;  // wrapped prose, "  --machine)."
    SettingKey option;
    option.name = line.substr(4, end - 4);
    // The value's name follows after one blank and ends at two, or where descriptions start
    // ("  --metrics [ADDR:]PORT serve...").
    size_t meaningStart = end;
    if (end + 1 < line.size() && line[end + 1] != ' ') {
      size_t metavarEnd = std::min(line.find("  ", end + 1), line.size());
      bool meaningAtColumn = line.size() > kDescriptionColumn && end < kDescriptionColumn &&
                             line[kDescriptionColumn - 1] == ' ' && line[kDescriptionColumn] != ' ';
      if (meaningAtColumn) metavarEnd = std::min(metavarEnd, kDescriptionColumn - 1);
      option.metavar = line.substr(end + 1, metavarEnd - end - 1);
      while (!option.metavar.empty() && option.metavar.back() == ' ') option.metavar.pop_back();
      meaningStart = metavarEnd;
    }
    size_t start = line.find_first_not_of(' ', meaningStart);
    option.meaning = start == std::string::npos ? "" : line.substr(start);
    auto same = [&](const SettingKey& other) { return other.name == option.name; };
    if (std::any_of(options.begin(), options.end(), same)) continue;  // --users FILE, URI
    options.push_back(std::move(option));
    last = &options.back();
  }
  return options;
}

const std::vector<SettingKey>& settingKeys() {
  static const std::vector<SettingKey> keys = buildKeys();
  return keys;
}

const SettingKey* findSettingKey(const std::string& name) {
  for (const SettingKey& key : settingKeys()) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

std::string newBoardSettings() {
  std::string text =
      "# This board's settings: one \"key = value\" a line, each key a long option of\n"
      "# 'quorvex --help' without its dashes (a switch takes yes or no). An option given\n"
      "# on the command line takes the place of its key here. A FILE or DIR is relative\n"
      "# to this folder. 'quorvex --check --board DIR' checks this file too.\n"
      "\n"
      "# Telnet callers on this machine only; 0.0.0.0:2323 or [::]:2323 takes calls from\n"
      "# other machines.\n"
      "listen = 127.0.0.1:2323\n";
  for (const SettingKey& key : settingKeys()) {
    if (key.name == "listen") continue;
    text += "\n";
    for (const std::string& line : wrapped(key.meaning, 78)) text += "# " + line + "\n";
    text += "#" + key.name + " = " + (key.metavar.empty() ? "yes" : key.metavar) + "\n";
  }
  return text;
}

}  // namespace quorvex
