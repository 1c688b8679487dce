// The settings one run reads from its profile, and the loader that fills them from the table
// of profile keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/options.h"
#include "host/file_system.h"
#include "host/host_services.h"

namespace quorvex {

/// The menu screen (or its search pattern) is missing.
inline constexpr char kFileNotFound[] =
    "\x01"
    "File not found: '"
    "\x03"
    "%s"
    "\x01"
    "'";

/// showFileName when auto-read runs without a menu screen.
inline constexpr char kNoMenuFile[] = "NOFILE";

/// Everything a run takes from its options and its profile.
struct Settings : ModuleOptions {
  bool NewOnly = false;
  bool ListNew = true;
  bool NoXfer = false;
  bool AutoRead = false;
  std::string RootName = "BLT-";
  std::string ShowFile;      // as the profile gives it
  std::string showFileName;  // the menu screen shown: ShowFile, or kNoMenuFile
  std::optional<std::string> listTextColour;
  std::optional<std::string> listNumberColour;
  std::optional<std::string> Menu;
  std::optional<std::string> MenuNX;
  std::optional<std::string> Auto;
  std::optional<std::string> AutoNX;
};

/// A setting that ends a run.
struct SettingsFailure {
  enum Kind { NoMenuScreen, NoPrompt } kind;
  std::string subject;  // the menu screen's search pattern, or the prompt's key

  /// The failure message a caller sees.
  std::string message() const;
};

/// Where loadSettings sends a setting that ends a run. A run hands one that ends the run and
/// never returns; the check hands one that records the failure and lets the loading go on.
struct SettingsFailures {
  virtual ~SettingsFailures() = default;
  virtual void fail(const SettingsFailure& failure) = 0;
};

/// Reads every key of the profile table from settings.profilePath, for the caller of
/// hostData, and finds the menu screen in its display directory.
void loadSettings(Settings& settings, FileSystem& files, const HostData& hostData,
                  SettingsFailures& failures);

/// source with its extension replaced by extension (nullptr: removed); one is added when
/// source has none.
std::string replaceExtension(std::string_view source, const char* extension);

/// True when the caller's terminal shows colour.
inline bool isColourCaller(const HostData& hostData) {
  return (hostData.user.userFlags & kColourTerminal) != 0;
}

}  // namespace quorvex
