// The table of profile keys: what the settings loader reads, the check checks and the
// README documents. A key added here is loaded, checked and documented.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "config/settings.h"

namespace quorvex {

/// How a key's value is read.
enum class KeyKind {
  TrueFalse,     // True/1 or False/0; anything else keeps the default
  Text,          // a text with a default
  OptionalText,  // a text, absent when the key is missing
  Prompt,        // a text the run cannot do without
};

/// Which callers' runs read a key.
enum class KeyReaders { Everyone, Colour, Mono };

struct ProfileKey {
  const char* section;
  const char* key;
  KeyKind kind;
  KeyReaders readers = KeyReaders::Everyone;
  const char* meaning = "";                                      // for the README
  bool flagDefault = false;                                      // of a TrueFalse key
  const char* textDefault = "";                                  // of a Text key
  bool skippedWithMenuOption = false;                            // not read when -M keeps the menu
  bool Settings::*flag = nullptr;                                // where a TrueFalse key goes
  std::string Settings::*text = nullptr;                         // where a Text key goes
  std::optional<std::string> Settings::*optionalText = nullptr;  // an OptionalText or Prompt
};

/// Every key, in the order a run reads them.
std::span<const ProfileKey> profileKeys();

/// The sections of the table, each once, in table order.
std::span<const char* const> profileSections();

/// The section every caller's run reads first, before the menu screen is looked for.
inline constexpr char kGeneralSection[] = "General";

/// True when a run for this caller, with these options, reads key.
bool keyIsRead(const ProfileKey& key, const ModuleOptions& options, bool colourCaller);

/// The README's table of profile keys, in Markdown, rows of like keys joined.
std::string profileKeyTable();

}  // namespace quorvex
