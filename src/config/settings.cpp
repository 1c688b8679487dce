#include "config/settings.h"

#include "config/profile_reader.h"
#include "viewer/driver.h"

namespace quorvex {
namespace {

/// The menu screen exists when a normal file matches ShowFile.A*. The usual names are tried
/// first, as written, so that the common case costs no directory pass; any other spelling
/// or form costs the one pass of the search.
bool menuScreenExists(RunState& state, const std::string& showFile, const std::string& pattern) {
  const std::string base = state.hostData.displayDirectory + showFile;
  bool plainName = !showFile.empty() && showFile.find_first_of(".*?") == std::string::npos &&
                   isVisibleName(splitDirectory(base).second);
  if (plainName && (state.files.isRegularFileAsNamed(base + ".ANS") ||
                    state.files.isRegularFileAsNamed(base + ".ASC"))) {
    return true;
  }
  return !state.files.search(pattern).empty();
}

/// Reads an optional text into an owned copy, left absent when the key is missing.
void readOwned(RunState& state, const char* section, const char* key,
               std::optional<std::string>& field) {
  std::string value;
  if (profileGetString(state.files, state.profilePath, section, key, value) == 0) {
    field = std::move(value);
  }
}

}  // namespace

void loadSettings(RunState& state, SettingsFindings* findings) {
  FileSystem& files = state.files;
  const std::string& path = state.profilePath;
  profileGetBool(files, path, "General", "NewOnly", state.NewOnly, false);
  profileGetBool(files, path, "General", "ListNew", state.ListNew, true);
  profileGetBool(files, path, "General", "NoXfer", state.NoXfer, false);
  profileGetString(files, path, "General", "RootName", state.RootName, "BLT-");
  std::string showFile;
  profileGetString(files, path, "General", "ShowFile", showFile, "");
  const std::string pattern = state.hostData.displayDirectory + showFile + ".A*";
  if (!state.menuForced) profileGetBool(files, path, "General", "AutoRead", state.AutoRead, false);

  if (menuScreenExists(state, showFile, pattern)) {
    state.showFileName = showFile;
  } else if (state.AutoRead) {
    state.showFileName = kNoMenuFile;
  } else if (findings != nullptr) {
    findings->missingMenuPattern = pattern;
  } else {
    terminate(state, kFileNotFound, pattern.c_str());
  }

  const char* promptSection = "PromptMono";
  if (isColourCaller(state.hostData)) {
    readOwned(state, "ListColor", "Text", state.listTextColour);
    readOwned(state, "ListColor", "Numbers", state.listNumberColour);
    promptSection = "PromptColor";
  }
  struct {
    const char* key;
    std::optional<std::string>& field;
  } prompts[] = {{"Menu", state.Menu},
                 {"MenuNX", state.MenuNX},
                 {"Auto", state.Auto},
                 {"AutoNX", state.AutoNX}};
  for (auto& prompt : prompts) {
    readOwned(state, promptSection, prompt.key, prompt.field);
    if (prompt.field) continue;
    if (findings == nullptr) terminate(state, "Prompt not defined: '%s'", prompt.key);
    findings->missingPrompts.push_back(prompt.key);
  }
}

std::string replaceExtension(std::string_view source, const char* extension) {
  std::string destination(source);
  size_t dot = destination.rfind('.');
  bool noExtension = dot == std::string::npos || destination.size() - dot > 4 ||
                     destination.find_first_of("\\/", dot) != std::string::npos;
  if (noExtension) {
    if (extension != nullptr) destination += extension;
  } else {
    destination.erase(dot);
    if (extension != nullptr) destination += extension;
  }
  return destination;
}

}  // namespace quorvex
