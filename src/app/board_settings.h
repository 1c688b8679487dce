// DIR/board.conf, the board's own settings: "key = value" lines whose keys are long options,
// read by one reader that hands each value to the command line's own parsing, so a value means
// the same in both places.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/finding.h"

namespace quorvex {

/// The settings file's name in the board folder.
inline constexpr char kBoardSettingsFile[] = "board.conf";

/// One setting as the file gives it.
struct BoardSetting {
  int line = 0;
  std::string key;    // a known key (settingKeys())
  std::string value;  // a path made relative to the board folder; "yes" or "no" for a switch
};

/// What the file says: the settings without a problem, and a problem for every other line.
struct BoardSettings {
  std::vector<BoardSetting> settings;
  std::vector<Finding> problems;
};

/// Reads the text of a settings file; where names it in problems (where:line), folder is the
/// board folder (ending in '/') that relative paths start from. Every value is tried as the
/// command line would read it.
BoardSettings readBoardSettings(std::string_view text, const std::string& where,
                                const std::string& folder);

/// Reads folder's settings file (folder ends in '/'): nothing when there is none, a problem
/// when it cannot be read or is too large to be one.
BoardSettings loadBoardSettings(const std::string& folder);

/// The option words a setting stands for, as on the command line: "--key VALUE", "--key" for
/// a switch set to yes, nothing for one set to no.
std::vector<std::string> settingWords(const BoardSetting& setting);

}  // namespace quorvex
