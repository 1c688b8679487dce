// Profile bytes in the first part; after a "%%" line, one lookup per line:
//   s<section>\t<key>            string, no default
//   d<section>\t<key>\t<default> string with a default
//   b<section>\t<key>  B...      bool with default false / true
// An empty section means none (keys from the top). The settings' own lookups always run too.
#include <string>

#include "config/profile_reader.h"
#include "fuzz_targets.h"
#include "support/memory_file_system.h"

namespace quorvex::fuzz {
namespace {

constexpr char kProfile[] = "/bbs/QUORVEX.INI";
// Put in the destination before a lookup, so a miss without a default can be seen to have written
// nothing.
constexpr char kUntouched[] = "\x01untouched\x01";

struct Lookup {
  char kind = 's';
  std::string section;
  std::string key;
  std::string defaultText;
};

// The first character is the kind and tabs separate the rest: "dGeneral\tRootName\tBLT-" gives
// kind d, section General, key RootName and default BLT-. An empty line becomes a string lookup
// with no section and an empty key.
Lookup parseLookup(std::string_view line) {
  Lookup lookup;
  if (line.empty()) return lookup;
  lookup.kind = line[0];
  line.remove_prefix(1);
  std::string_view fields[3];
  for (int i = 0; i < 3; ++i) {
    // The third field looks for no tab, so a default may contain tabs itself.
    size_t tab = i < 2 ? line.find('\t') : std::string_view::npos;
    fields[i] = line.substr(0, tab);
    if (tab == std::string_view::npos) {
      // Without a further tab the remaining fields come out empty.
      line = {};
    } else {
      line.remove_prefix(tab + 1);
    }
  }
  lookup.section = fields[0];
  lookup.key = fields[1];
  lookup.defaultText = fields[2];
  return lookup;
}

// The fuzzer's own rule for which texts count as a bool, held against profileGetBool. Only the
// start of the value matters, so "Trueish" and "10" both count.
bool recognisedBool(const std::string& value) {
  return equalsFolded(value.substr(0, 4), "True") || value.starts_with('1') ||
         equalsFolded(value.substr(0, 5), "False") || value.starts_with('0');
}

void runLookup(MemoryFileSystem& files, std::string_view profile, const Lookup& lookup) {
  // The section is a C text: what follows a NUL in it is not part of the name.
  const char* section = lookup.section.empty() ? nullptr : lookup.section.c_str();
  int before = files.readCount;
  std::string value = kUntouched;
  bool withDefault = lookup.kind == 'd';
  int found = profileGetString(files, kProfile, section, lookup.key, value,
                               withDefault ? lookup.defaultText.c_str() : nullptr);
  check(files.readCount == before + 1, "a string lookup opens the profile exactly once");
  if (found == 0) {
    check(value.find('\n') == std::string::npos, "a value stays within its line");
    check(value.empty() || (!isProfileSpace(value.front()) && !isProfileSpace(value.back())),
          "a value has no white space at either end");
    // The value must occur as one unbroken run of the profile's bytes, which catches a lookup that
    // alters or joins text. An empty value passes trivially.
    check(profile.find(value) != std::string_view::npos, "a value comes from the profile");
    check(value.find('\x1A') == std::string::npos, "nothing after byte 26 is read");
  } else {
    check(found == -1, "a miss is -1");
    // Comparing as C texts cuts the default at its first NUL, just as the lookup received it.
    check(value == (withDefault ? lookup.defaultText.c_str() : kUntouched),
          "a miss leaves the default, or the destination unchanged");
  }

  if (lookup.kind == 'b' || lookup.kind == 'B') {
    bool defaultValue = lookup.kind == 'B';
    // Starts as the opposite of the default, so a lookup that forgets to store the default is
    // caught below.
    bool flag = !defaultValue;
    before = files.readCount;
    int recognised = profileGetBool(files, kProfile, section, lookup.key, flag, defaultValue);
    check(files.readCount == before + 1, "a bool lookup opens the profile exactly once");
    // Relies on the string lookup above having used the same section and key: a missing key must
    // be unrecognised too.
    bool expected = found == 0 && recognisedBool(value);
    check((recognised == 0) == expected, "a bool is recognised exactly when its text says so");
    if (recognised != 0) check(flag == defaultValue, "an unrecognised bool keeps the default");
  }
}

/// Walks every header with findSection and findKey: a key search must stop in front of the
/// next header, leaving it unread.
void walkSections(std::string_view profile, std::string_view section, std::string_view key) {
  ProfileCursor cursor(profile);
  for (int guard = 0; findSection(cursor, section); ++guard) {
    // Each header found has to use up at least one byte, so more rounds than the profile has bytes
    // would mean the cursor is stuck.
    check(guard <= static_cast<int>(profile.size()), "the section search advances");
    std::string value;
    size_t start = cursor.position;
    if (findKey(cursor, key, value)) continue;
    check(cursor.position >= start, "a key search never moves back before its start");
    std::string_view line;
    // A copy reads the next line, so the walk's own cursor stays in front of the header for the
    // next findSection.
    ProfileCursor rest = cursor;
    if (rest.next(line)) check(isSectionHeader(line), "a failed key search stops at a header");
  }
}

}  // namespace

// Uses the first two parts of the input and ignores later ones. The fixed lookups are queued
// first, so they run even when the input holds no "%%" line.
void fuzzProfileReader(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = splitParts(input);
  std::string_view profile = parts[0];
  MemoryFileSystem files;
  files.addFile(kProfile, std::string(profile));

  std::vector<Lookup> lookups;
  for (const char* key : {"NewOnly", "ListNew", "NoXfer", "AutoRead"}) {
    lookups.push_back(Lookup{'b', "General", key, {}});
  }
  lookups.push_back(Lookup{'d', "General", "RootName", "BLT-"});
  lookups.push_back(Lookup{'d', "General", "ShowFile", ""});
  for (const char* key : {"Text", "Numbers"}) lookups.push_back(Lookup{'s', "ListColor", key, {}});
  for (const char* section : {"PromptColor", "PromptMono"}) {
    for (const char* key : {"Menu", "MenuNX", "Auto", "AutoNX"}) {
      lookups.push_back(Lookup{'s', section, key, {}});
    }
  }
  if (parts.size() > 1) {
    for (std::string_view line : splitLines(parts[1])) lookups.push_back(parseLookup(line));
  }
  for (const Lookup& lookup : lookups) {
    runLookup(files, profile, lookup);
    // Gets the section at its full length, including anything after a NUL, whereas runLookup
    // passes it as a C text.
    walkSections(profile, lookup.section, lookup.key);
  }
}

}  // namespace quorvex::fuzz
