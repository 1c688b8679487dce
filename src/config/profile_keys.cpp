#include "config/profile_keys.h"

#include <cstring>

namespace quorvex {
namespace {

constexpr const char* kListColourMeaning =
    "colour prefixes of the updated-bulletins line (colour callers only)";

constexpr ProfileKey flagKey(const char* key, bool flagDefault, bool Settings::*flag,
                             const char* meaning, bool skippedWithMenuOption = false) {
  return ProfileKey{kGeneralSection,
                    key,
                    KeyKind::TrueFalse,
                    KeyReaders::Everyone,
                    flagDefault,
                    nullptr,
                    skippedWithMenuOption,
                    meaning,
                    flag,
                    nullptr,
                    nullptr};
}

constexpr ProfileKey textKey(const char* key, const char* textDefault, std::string Settings::*text,
                             const char* meaning) {
  return ProfileKey{kGeneralSection, key,         KeyKind::Text, KeyReaders::Everyone,
                    false,           textDefault, false,         meaning,
                    nullptr,         text,        nullptr};
}

constexpr ProfileKey colourKey(const char* key, std::optional<std::string> Settings::*field) {
  return ProfileKey{"ListColor",
                    key,
                    KeyKind::OptionalText,
                    KeyReaders::Colour,
                    false,
                    nullptr,
                    false,
                    kListColourMeaning,
                    nullptr,
                    nullptr,
                    field};
}

constexpr ProfileKey promptKey(const char* section, KeyReaders readers, const char* key,
                               std::optional<std::string> Settings::*field) {
  const char* meaning = readers == KeyReaders::Colour ? "prompts for colour callers"
                                                      : "prompts for monochrome callers";
  return ProfileKey{section, key,     KeyKind::Prompt, readers, false, nullptr,
                    false,   meaning, nullptr,         nullptr, field};
}

constexpr ProfileKey kProfileKeys[] = {
    flagKey("NewOnly", false, &Settings::NewOnly,
            "the sequential reader shows only updated bulletins"),
    flagKey("ListNew", true, &Settings::ListNew, "list the updated bulletins before each prompt"),
    flagKey("NoXfer", false, &Settings::NoXfer, "downloads off; the `…NX` prompts are used"),
    textKey("RootName", "BLT-", &Settings::RootName,
            "file-name prefix of bulletins; may hold a directory part"),
    textKey("ShowFile", "", &Settings::ShowFile,
            "base name of the menu screen (`ShowFile.ANS` / `.ASC`)"),
    flagKey("AutoRead", false, &Settings::AutoRead,
            "read the updated bulletins in sequence and end, without the menu (ignored with "
            "`-M`)",
            true),
    colourKey("Text", &Settings::listTextColour),
    colourKey("Numbers", &Settings::listNumberColour),
    promptKey("PromptColor", KeyReaders::Colour, "Menu", &Settings::Menu),
    promptKey("PromptColor", KeyReaders::Colour, "MenuNX", &Settings::MenuNX),
    promptKey("PromptColor", KeyReaders::Colour, "Auto", &Settings::Auto),
    promptKey("PromptColor", KeyReaders::Colour, "AutoNX", &Settings::AutoNX),
    promptKey("PromptMono", KeyReaders::Mono, "Menu", &Settings::Menu),
    promptKey("PromptMono", KeyReaders::Mono, "MenuNX", &Settings::MenuNX),
    promptKey("PromptMono", KeyReaders::Mono, "Auto", &Settings::Auto),
    promptKey("PromptMono", KeyReaders::Mono, "AutoNX", &Settings::AutoNX),
};

constexpr const char* kSections[] = {kGeneralSection, "ListColor", "PromptColor", "PromptMono"};

std::string kindColumn(const ProfileKey& key) {
  return key.kind == KeyKind::TrueFalse ? "True/False" : "text";
}

std::string defaultColumn(const ProfileKey& key) {
  switch (key.kind) {
    case KeyKind::TrueFalse:
      return key.flagDefault ? "True" : "False";
    case KeyKind::Text:
      return *key.textDefault == '\0' ? "empty" : "`" + std::string(key.textDefault) + "`";
    case KeyKind::OptionalText:
      return "none";
    case KeyKind::Prompt:
      return "required";
  }
  return {};
}

/// True when two keys share one README row: the same section, kind, default and meaning.
bool sameRow(const ProfileKey& a, const ProfileKey& b) {
  return std::strcmp(a.section, b.section) == 0 && kindColumn(a) == kindColumn(b) &&
         defaultColumn(a) == defaultColumn(b) && std::strcmp(a.meaning, b.meaning) == 0;
}

}  // namespace

std::span<const ProfileKey> profileKeys() {
  return kProfileKeys;
}

std::span<const char* const> profileSections() {
  return kSections;
}

bool keyIsRead(const ProfileKey& key, const ModuleOptions& options, bool colourCaller) {
  if (key.skippedWithMenuOption && options.menuForced) return false;
  switch (key.readers) {
    case KeyReaders::Everyone:
      return true;
    case KeyReaders::Colour:
      return colourCaller;
    case KeyReaders::Mono:
      return !colourCaller;
  }
  return false;
}

std::string profileKeyTable() {
  std::string table =
      "| section | key | kind | default | meaning |\n"
      "|---|---|---|---|---|\n";
  std::span<const ProfileKey> keys = profileKeys();
  for (size_t first = 0; first < keys.size();) {
    size_t end = first + 1;
    while (end < keys.size() && sameRow(keys[first], keys[end])) ++end;
    std::string names;
    for (size_t i = first; i < end; ++i) {
      names += (i == first ? "`" : ", `") + std::string(keys[i].key) + "`";
    }
    table += "| `" + std::string(keys[first].section) + "` | " + names + " | " +
             kindColumn(keys[first]) + " | " + defaultColumn(keys[first]) + " | " +
             keys[first].meaning + " |\n";
    first = end;
  }
  return table;
}

}  // namespace quorvex
