// The options of one visit at this terminal: the program's own, the board's and the
// caller's, which the first part of --help describes together.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string_view>

#include "app/form_options.h"
#include "app/parse_host_options.h"

namespace quorvex {

// Reads the options that describe a single visit, the program's own commands and the board's
// folder, and holds the helpers that complete and check them. The parsers come first in
// parseFormPiece and fill their part of HostOptions one option at a time. Only after the command
// line and board.conf are read does applyBoard derive the paths nobody gave, and the checks follow
// it. Flags ending in Given record that an option was present, because the value alone cannot tell
// a default from a choice.
const char kVisitUsage[] =
    "usage: quorvex [HOST OPTIONS] [-- MODULE ARGUMENTS]\n"
    "\n"
    "Runs the Quorvex bulletin viewer the way the board host would: for the caller at\n"
    "this terminal, a script of keys, a door's caller, or every caller of a board over\n"
    "telnet, SSH and the web.\n"
    "Everything after the first -- goes to the module (-F PATH, -M, -N).\n"
    "\n"
    "  --new-board DIR       write a working board into DIR (a new or empty folder):\n"
    "                        settings, profile, menu screen, a welcome bulletin and\n"
    "                        a README\n"
    "  --board DIR           the board in DIR: the profile DIR/QUORVEX.INI, display\n"
    "                        files in DIR/display and, for --listen, --listen-web,\n"
    "                        --door, --login and the account commands, the accounts\n"
    "                        in DIR/users.db; --module, --display-dir and --users\n"
    "                        override their part. DIR/board.conf holds the board's\n"
    "                        settings, \"key = value\" lines, each key a long option\n"
    "                        without its dashes; the command line takes their place\n"
    "  --display-dir DIR     the display directory (default: DIR/display with --board,\n"
    "                        else the current directory)\n"
    "  --last-call \"YYYY-MM-DD HH:MM\"\n"
    "                        the caller's previous call, local time (default: never)\n"
    "  --mono                the caller's terminal shows no colour\n"
    "  --speed BPS           the connection speed the module sees (default 0: fast)\n"
    "  --module PATH         the module's own path, argv[0]; the default profile is PATH\n"
    "                        with .INI for its extension (default: this executable)\n"
    "  --input FILE          read the caller's keys from FILE, one line per read\n"
    "  --download-dir DIR    deliver sent files here (default: downloads are off)\n"
    "  --trace FILE          write one line per host service call to FILE\n"
    "  --cp437               send code page 437 bytes unchanged (--charset cp437)\n"
    "  --charset auto|cp437|utf8\n"
    "                        what the caller's terminal reads; auto: UTF-8 at this\n"
    "                        terminal, and over telnet UTF-8 for Unix terminal types,\n"
    "                        code page 437 for everything else (default auto)\n"
    "  --ansi                a colour caller, without asking the terminal\n"
    "  --check               check the profile and display directory a run would read,\n"
    "                        instead of running: every problem a caller would meet, then\n"
    "                        notes; exit status 0 when there is no problem, 1 when there is\n"
    "  --quiet               with --check, print only the problems\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n";

namespace {

bool isDirectory(const std::string& path) {
  // stat follows symbolic links, so a link to a directory counts as one. A missing path or one
  // that cannot be reached gives false, the same as a plain file.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The month must be 1 to 12, as it indexes the table; parseLastCall tests it before calling.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years; 1900 is not, since it divides by 100 but not by 400.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

/// --board DIR and --new-board DIR: a folder, named.
OptionRead takeFolder(OptionWords& words, std::optional<std::string>& folder) {
  if (!words.takeValue()) return {true, words.name + " needs a value"};
  // applyBoard and applyBoardSettings look at the last character of the board's folder, which
  // needs a name that is not empty.
  if (words.value.empty()) return {true, words.name + " needs a folder"};
  folder = words.value;
  return {};
}

}  // namespace

OptionRead parseProgramOption(OptionWords& words, ProgramOptions& options) {
  const std::string& name = words.name;
  if (name == "--help") {
    options.help = true;
    return asksFor(Form::Help);
  } else if (name == "--version") {
    options.version = true;
    return asksFor(Form::Version);
  } else if (name == "--check") {
    // The flag and the form are both set; applyBoardSettings has to clear both when it tries the
    // settings as served.
    options.check = true;
    return asksFor(Form::Check);
  } else if (name == "--quiet") {
    // Asks for no form of its own; checkProgramOptions later requires --check, which may come
    // before or after it.
    options.quiet = true;
  } else if (name == "--new-board") {
    OptionRead read = takeFolder(words, options.newBoard);
    // takeFolder also serves --board, which asks for no form, so the form is added here and only
    // when the folder was accepted.
    if (!read.error) read.form = Form::NewBoard;
    return read;
  } else {
    return notThisForm();
  }
  return {};
}

OptionRead parseBoardOption(OptionWords& words, BoardOptions& options) {
  const std::string& name = words.name;
  // Not const, because --display-dir adds a slash to the value in place. As a reference it shows
  // what takeValue reads further down.
  std::string& value = words.value;
  if (name == "--mono") {
    // Changes only the colour bit and leaves the other user flags. With both --mono and --ansi the
    // later one would win here, so the Given flags let checkBoardOptions refuse the pair.
    options.user.userFlags &= ~kColourTerminal;
    options.monoGiven = true;
    return {};
  }
  if (name == "--ansi") {
    options.user.userFlags |= kColourTerminal;
    options.ansiGiven = true;
    return {};
  }
  if (name == "--cp437") {
    // Writes the same field as --charset, so of the two the later one on the command line counts.
    options.charset = Charset::Cp437;
    return {};
  }
  if (name == "--board") return takeFolder(words, options.boardDirectory);
  if (name != "--display-dir" && name != "--last-call" && name != "--speed" && name != "--module" &&
      name != "--trace" && name != "--charset" && name != "--board-name") {
    return notThisForm();
  }
  if (!words.takeValue()) return {true, name + " needs a value"};
  if (name == "--display-dir") {
    // An empty value fails here too, since stat finds no such path; back() on the next line relies
    // on that.
    if (!isDirectory(value)) return {true, "--display-dir: no such directory: " + value};
    if (value.back() != '/') value += '/';
    options.displayDirectory = value;
    // Keeps applyBoard from replacing this directory with the board's own display folder.
    options.displayDirectoryGiven = true;
  } else if (name == "--last-call") {
    if (!parseLastCall(value, options.user)) {
      return {true, "--last-call: expected \"YYYY-MM-DD HH:MM\" (years 1900-2155), got \"" + value +
                        "\""};
    }
    options.lastCallGiven = true;
  } else if (name == "--speed") {
    // The full 32-bit range is accepted, negative numbers and 0 included. As 0 is a valid speed,
    // speedGiven is what tells checkDoorOptions that the option was there.
    if (!parseCount(value, INT32_MIN, INT32_MAX, options.speed)) {
      return {true, "--speed: not a whole number: " + value};
    }
    options.speedGiven = true;
  } else if (name == "--module") {
    options.modulePath = value;
  } else if (name == "--trace") {
    options.traceFile = value;
  } else if (name == "--charset") {
    if (value != "auto" && value != "cp437" && value != "utf8") {
      return {true, "--charset: expected auto, cp437 or utf8, got " + value};
    }
    options.charset = value == "auto"    ? Charset::Auto
                      : value == "cp437" ? Charset::Cp437
                                         : Charset::Utf8;
  } else {
    // Only --board-name is left at this point; a name added to the list above needs its own branch
    // before this one.
    if (value.empty()) return {true, "--board-name needs a name"};
    options.boardName = value;
  }
  return {};
}

OptionRead parseLocalOption(OptionWords& words, LocalOptions& options) {
  const std::string& name = words.name;
  if (name != "--input" && name != "--download-dir") return notThisForm();
  if (!words.takeValue()) return {true, name + " needs a value"};
  const std::string& value = words.value;
  if (name == "--input") {
    // Refuses only a directory. A file that does not exist passes here, because isDirectory is
    // false for it.
    if (isDirectory(value)) return {true, "--input: is a directory: " + value};
    options.inputFile = value;
  } else {
    if (!isDirectory(value)) return {true, "--download-dir: no such directory: " + value};
    options.downloadDirectory = value;
  }
  return {};
}

// Works on the raw words, since the parsed options no longer show what else was given. argc counts
// the program's name: "--new-board=DIR" makes 2 and "--new-board DIR" makes 3, so one more word,
// even a lone --, gives false.
bool newBoardStandsAlone(int argc, const char* const* argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  return (argc == 2 && first.starts_with("--new-board=")) || (argc == 3 && first == "--new-board");
}

// Fills in only what is still unset, so it has to run after the command line and board.conf are
// read, and before the checks that look at the result. With --board /srv/b the display directory
// becomes /srv/b/display/.
UsageError applyBoard(HostOptions& options) {
  if (!options.boardDirectory) return std::nullopt;
  std::string root = *options.boardDirectory;
  if (!isDirectory(root)) return "--board: no such folder: " + root;
  if (root.back() != '/') root += '/';
  // The profile is the module's path with .INI for its extension, so this name leads to
  // QUORVEX.INI in the board's folder.
  if (!options.modulePath) options.modulePath = root + "QUORVEX.EXE";
  if (!options.displayDirectoryGiven) options.displayDirectory = root + "display/";
  // A board that forgot its callers would show every bulletin as new on every call.
  bool remembers = asks(options, Form::Listener) || asks(options, Form::Door) ||
                   asks(options, Form::Login) || asks(options, Form::AccountCommand);
  // For a plain visit at this terminal usersFile stays unset unless it was given.
  if (remembers && !options.usersFile) options.usersFile = root + "users.db";
  return std::nullopt;
}

UsageError checkProgramOptions(const ProgramOptions& options) {
  if (options.quiet && !asks(options, Form::Check)) return "--quiet goes with --check";
  return std::nullopt;
}

UsageError checkBoardOptions(const BoardOptions& options) {
  if (options.monoGiven && options.ansiGiven) return "--mono and --ansi contradict each other";
  return std::nullopt;
}

// Works in three steps: the shape, the numbers, then the calendar. The user record is written only
// after all of them pass, so a refused text leaves it unchanged.
bool parseLastCall(const std::string& text, UserRecord& user) {
  // Exactly the written form: sscanf alone would take blanks, signs and single digits.
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd";
  // Equal lengths let the loop index both strings with one counter, and rule out anything trailing
  // the minutes.
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // A d in the shape stands for one digit; other characters must match exactly. "2024-3-05
    // 10:00" is too short already, and "2024-03-05T10:00" fails at the blank.
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  int year, month, day, hour, minute;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d", &year, &month, &day, &hour, &minute) != 5) {
    return false;
  }
  // The month is tested before daysInMonth is called, and || stops at the first failure, so the
  // table is never read out of range. "2023-02-29 10:00" has the right shape but fails here, as 29
  // is more than 28.
  if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return false;
  }
  // The year is kept as an offset from 1900 in one byte, which is where the range comes from: 2155
  // gives 255, the largest value that fits, and 2024 gives 124.
  user.lastCallYear = static_cast<uint8_t>(year - 1900);
  user.lastCallMonth = static_cast<uint8_t>(month);
  user.lastCallDay = static_cast<uint8_t>(day);
  user.lastCallHour = static_cast<uint8_t>(hour);
  user.lastCallMinute = static_cast<uint8_t>(minute);
  return true;
}

}  // namespace quorvex
