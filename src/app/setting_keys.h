// The keys of a board's settings file (DIR/board.conf): the long options that make sense for a
// served board, read off the command line's own --help, so a new option of a serving form
// becomes a key without a second list.
#pragma once

#include <string>
#include <vector>

namespace quorvex {

/// One key: a long option's name and what --help says of it.
struct SettingKey {
  std::string name;       // the option's name without its dashes, e.g. "max-nodes"
  std::string metavar;    // its value as --help names it ("N", "FILE"); empty for a switch
  std::string meaning;    // --help's description, on one line
  bool path = false;      // a FILE or DIR, read relative to the board folder
  bool everyUse = false;  // also read when the command line checks the board, runs a door or
                          // an account command: where the board's accounts and files are
};

/// Every key, in --help's order.
const std::vector<SettingKey>& settingKeys();

/// The key named name, or nullptr.
const SettingKey* findSettingKey(const std::string& name);

/// The options --help describes, in its order, each once: every line indented by two blanks
/// and starting with "--" names one, its value after one blank.
std::vector<SettingKey> optionsOfUsage(const std::string& usage);

/// What --new-board writes to board.conf: listening for telnet callers on loopback, every
/// other key present, commented out, with what --help says of it.
std::string newBoardSettings();

}  // namespace quorvex
