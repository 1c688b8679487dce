/*
 * Holds the table that ties each profile key to its section, default, readers and the Settings
 * member it fills, and answers questions from it. profileKeys and profileSections hand out views
 * of constant arrays, which stay valid for the whole run. keyIsRead decides from a row, the module
 * options and the kind of caller whether a run takes the key. profileKeyTable walks the same rows
 * to build Markdown, joining neighbours that sameRow finds alike.
 */
#include "config/profile_keys.h"

#include <cstring>

namespace quorvex {
namespace {

// Shared by both ListColor rows: sameRow compares the meaning text, so rows need the same wording
// to be joined.
constexpr char kListColourMeaning[] =
    "colour prefixes of the updated-bulletins line (colour callers only)";
constexpr char kColourPromptMeaning[] = "prompts for colour callers";
constexpr char kMonoPromptMeaning[] = "prompts for monochrome callers";

// The order counts beyond loading: only neighbouring rows can be joined in the README, and
// closestName settles ties by it. Members left out of a row keep the defaults of ProfileKey, and
// those given must follow its declaration order. The PromptColor and PromptMono rows fill the same
// Settings members; their readers keep one run from taking both.
constexpr ProfileKey kProfileKeys[] = {
    {.section = kGeneralSection,
     .key = "NewOnly",
     .kind = KeyKind::TrueFalse,
     .meaning = "the sequential reader shows only updated bulletins",
     .flag = &Settings::NewOnly},
    {.section = kGeneralSection,
     .key = "ListNew",
     .kind = KeyKind::TrueFalse,
     .meaning = "list the updated bulletins before each prompt",
     .flagDefault = true,
     .flag = &Settings::ListNew},
    {.section = kGeneralSection,
     .key = "NoXfer",
     .kind = KeyKind::TrueFalse,
     .meaning = "downloads off; the `…NX` prompts are used",
     .flag = &Settings::NoXfer},
    {.section = kGeneralSection,
     .key = "RootName",
     .kind = KeyKind::Text,
     .meaning = "file-name prefix of bulletins; may hold a directory part",
     .textDefault = "BLT-",
     .text = &Settings::RootName},
    {.section = kGeneralSection,
     .key = "ShowFile",
     .kind = KeyKind::Text,
     .meaning = "base name of the menu screen (`ShowFile.ANS` / `.ASC`)",
     .text = &Settings::ShowFile},
    {.section = kGeneralSection,
     .key = "AutoRead",
     .kind = KeyKind::TrueFalse,
     .meaning = "read the updated bulletins in sequence and end, without the menu (ignored "
                "with `-M`)",
     .skippedWithMenuOption = true,
     .flag = &Settings::AutoRead},
    {.section = "ListColor",
     .key = "Text",
     .kind = KeyKind::OptionalText,
     .readers = KeyReaders::Colour,
     .meaning = kListColourMeaning,
     .optionalText = &Settings::listTextColour},
    {.section = "ListColor",
     .key = "Numbers",
     .kind = KeyKind::OptionalText,
     .readers = KeyReaders::Colour,
     .meaning = kListColourMeaning,
     .optionalText = &Settings::listNumberColour},
    {.section = "PromptColor",
     .key = "Menu",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Colour,
     .meaning = kColourPromptMeaning,
     .optionalText = &Settings::Menu},
    {.section = "PromptColor",
     .key = "MenuNX",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Colour,
     .meaning = kColourPromptMeaning,
     .optionalText = &Settings::MenuNX},
    {.section = "PromptColor",
     .key = "Auto",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Colour,
     .meaning = kColourPromptMeaning,
     .optionalText = &Settings::Auto},
    {.section = "PromptColor",
     .key = "AutoNX",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Colour,
     .meaning = kColourPromptMeaning,
     .optionalText = &Settings::AutoNX},
    {.section = "PromptMono",
     .key = "Menu",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Mono,
     .meaning = kMonoPromptMeaning,
     .optionalText = &Settings::Menu},
    {.section = "PromptMono",
     .key = "MenuNX",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Mono,
     .meaning = kMonoPromptMeaning,
     .optionalText = &Settings::MenuNX},
    {.section = "PromptMono",
     .key = "Auto",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Mono,
     .meaning = kMonoPromptMeaning,
     .optionalText = &Settings::Auto},
    {.section = "PromptMono",
     .key = "AutoNX",
     .kind = KeyKind::Prompt,
     .readers = KeyReaders::Mono,
     .meaning = kMonoPromptMeaning,
     .optionalText = &Settings::AutoNX},
};

// Must name each section used in the table above: knownSection searches only this list, so the
// header of a section left out here would be reported as one the module does not read.
constexpr const char* kSections[] = {kGeneralSection, "ListColor", "PromptColor", "PromptMono"};

std::string kindColumn(const ProfileKey& key) {
  return key.kind == KeyKind::TrueFalse ? "True/False" : "text";
}

// The kind decides what is printed: RootName gives BLT- in backquotes, ShowFile with its empty
// default gives the word "empty", and a Prompt gives "required" because nothing can stand in for
// it.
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

// The -M test comes before the caller test: AutoRead is meant for everyone, yet with menuForced
// set the answer is false for both kinds of caller.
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
    // end runs ahead to the first row that differs and first then jumps there, so each pass uses
    // up at least one row. Text and Numbers of ListColor share a row, while NewOnly stands alone
    // because ListNew has another default and meaning.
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
