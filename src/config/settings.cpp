/*
 * Fills the settings in two passes over the key table, with the menu screen search between them
 * because it needs ShowFile and AutoRead. Whether a key is read can depend on the settings filled
 * so far, so the order of the passes matters. Each value lands in the member its table row points
 * to. A failure is handed to the failures object, and if that returns, the loading goes on.
 */
#include "config/settings.h"

#include "config/profile_keys.h"
#include "config/profile_reader.h"

namespace quorvex {
namespace {

/// The menu screen exists when a normal file matches ShowFile.A*. The usual names are tried
/// first, as written, so that the common case costs no directory pass; any other spelling
/// or form costs the one pass of the search.
bool menuScreenExists(FileSystem& files, const std::string& base, const std::string& showFile,
                      const std::string& pattern) {
  // "MENU" is tried as MENU.ANS and MENU.ASC; an empty name, "MENU.1" or "M*" goes straight to the
  // search.
  bool plainName = !showFile.empty() && showFile.find_first_of(".*?") == std::string::npos &&
                   isVisibleName(splitDirectory(base).second);
  if (plainName &&
      (files.isRegularFileAsNamed(base + ".ANS") || files.isRegularFileAsNamed(base + ".ASC"))) {
    return true;
  }
  return !files.search(pattern).empty();
}

void loadKey(const ProfileKey& key, Settings& settings, FileSystem& files,
             SettingsFailures& failures) {
  const std::string& path = settings.profilePath;
  switch (key.kind) {
    case KeyKind::TrueFalse:
      profileGetBool(files, path, key.section, key.key, settings.*key.flag, key.flagDefault);
      return;
    case KeyKind::Text:
      profileGetString(files, path, key.section, key.key, settings.*key.text, key.textDefault);
      return;
    case KeyKind::OptionalText:
    case KeyKind::Prompt: {
      // Read into a local first, so that a missing key leaves the optional as it was.
      std::string value;
      if (profileGetString(files, path, key.section, key.key, value) == 0) {
        settings.*key.optionalText = std::move(value);
      } else if (key.kind == KeyKind::Prompt) {
        failures.fail(SettingsFailure{SettingsFailure::NoPrompt, key.key});
      }
      return;
    }
  }
}

}  // namespace

std::string SettingsFailure::message() const {
  if (kind == NoMenuScreen) return formatText(kFileNotFound, subject.c_str());
  return formatText("Prompt not defined: '%s'", subject.c_str());
}

void loadSettings(Settings& settings, FileSystem& files, const HostData& hostData,
                  SettingsFailures& failures) {
  const bool colour = isColourCaller(hostData);
  // As a string_view, the name is compared with a key's section by its characters, not by its
  // address.
  const std::string_view general = kGeneralSection;
  for (const ProfileKey& key : profileKeys()) {
    if (key.section == general && keyIsRead(key, settings, colour)) {
      loadKey(key, settings, files, failures);
    }
  }

  // The menu screen is looked for once [General] is read, before the caller's own sections.
  const std::string base = hostData.displayDirectory + settings.ShowFile;
  const std::string pattern = base + ".A*";
  if (menuScreenExists(files, base, settings.ShowFile, pattern)) {
    settings.showFileName = settings.ShowFile;
  } else if (settings.AutoRead) {
    settings.showFileName = kNoMenuFile;
  } else {
    // If fail returns, showFileName keeps what it held and the other sections are still read.
    failures.fail(SettingsFailure{SettingsFailure::NoMenuScreen, pattern});
  }

  for (const ProfileKey& key : profileKeys()) {
    if (key.section != general && keyIsRead(key, settings, colour)) {
      loadKey(key, settings, files, failures);
    }
  }
}

std::string replaceExtension(std::string_view source, const char* extension) {
  std::string destination(source);
  size_t dot = destination.rfind('.');
  // An extension is a dot with at most three characters after it and no slash. "a.html" has 5
  // characters from the dot on, so it counts as having none; in "d.x/f" the dot belongs to the
  // directory. The npos test must come first, since the other two use dot as a position.
  bool noExtension = dot == std::string::npos || destination.size() - dot > 4 ||
                     destination.find_first_of("\\/", dot) != std::string::npos;
  if (noExtension) {
    if (extension != nullptr) destination += extension;
  } else {
    // The dot goes too, so extension has to bring its own: "a.txt" with ".ans" gives "a.ans".
    destination.erase(dot);
    if (extension != nullptr) destination += extension;
  }
  return destination;
}

}  // namespace quorvex
