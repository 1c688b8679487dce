#include "standin/host_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorvex {

const char kHostUsage[] =
    "usage: quorvex [HOST OPTIONS] [-- MODULE ARGUMENTS]\n"
    "\n"
    "Runs the Quorvex bulletin viewer for one caller, the way the board host would.\n"
    "Everything after the first -- goes to the module (-F PATH, -M, -N).\n"
    "\n"
    "  --display-dir DIR     the display directory (default: the current directory)\n"
    "  --last-call \"YYYY-MM-DD HH:MM\"\n"
    "                        the caller's previous call, local time (default: never)\n"
    "  --mono                the caller's terminal shows no colour\n"
    "  --speed BPS           the connection speed the module sees (default 0: fast)\n"
    "  --module PATH         the module's own path, argv[0]; the default profile is PATH\n"
    "                        with .INI for its extension (default: this executable)\n"
    "  --input FILE          read the caller's keys from FILE, one line per read\n"
    "  --download-dir DIR    deliver sent files here (default: downloads are off)\n"
    "  --trace FILE          write one line per host service call to FILE\n"
    "  --cp437               send code page 437 bytes unchanged to the terminal\n"
    "  --check               check the profile and display directory a run would read,\n"
    "                        instead of running: every problem a caller would meet, then\n"
    "                        notes; exit status 0 when there is no problem, 1 when there is\n"
    "  --quiet               with --check, print only the problems\n"
    "  --help                show this text\n"
    "\n"
    "With --input, or when standard input is no terminal, the caller's keys come from\n"
    "that file one line per read, and end of input is a hangup.\n";

namespace {

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool parseSpeed(const std::string& text, int32_t& speed) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  speed = static_cast<int32_t>(value);
  return true;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool parseLastCall(const std::string& text, UserRecord& user) {
  // Exactly the written form: sscanf alone would take blanks, signs and single digits.
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  int year, month, day, hour, minute;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d", &year, &month, &day, &hour, &minute) != 5) {
    return false;
  }
  if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return false;
  }
  user.lastCallYear = static_cast<uint8_t>(year - 1900);
  user.lastCallMonth = static_cast<uint8_t>(month);
  user.lastCallDay = static_cast<uint8_t>(day);
  user.lastCallHour = static_cast<uint8_t>(hour);
  user.lastCallMinute = static_cast<uint8_t>(minute);
  return true;
}

std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--") {
      options.moduleArguments.assign(argv + i + 1, argv + argc);
      break;
    }
    std::string name = argument, value;
    bool attached = false;
    if (size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      attached = true;
    }
    auto takeValue = [&]() -> bool {
      if (attached) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (name == "--help") {
      options.help = true;
    } else if (name == "--check") {
      options.check = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--mono") {
      options.user.userFlags &= ~kColourTerminal;
    } else if (name == "--cp437") {
      options.cp437 = true;
    } else if (name == "--display-dir" || name == "--last-call" || name == "--speed" ||
               name == "--module" || name == "--input" || name == "--download-dir" ||
               name == "--trace") {
      if (!takeValue()) return name + " needs a value";
      if (name == "--display-dir") {
        if (!isDirectory(value)) return "--display-dir: no such directory: " + value;
        if (value.back() != '/') value += '/';
        options.displayDirectory = value;
      } else if (name == "--last-call") {
        if (!parseLastCall(value, options.user)) {
          return "--last-call: expected \"YYYY-MM-DD HH:MM\" (years 1900-2155), got \"" + value +
                 "\"";
        }
        options.lastCallGiven = true;
      } else if (name == "--speed") {
        if (!parseSpeed(value, options.speed)) return "--speed: not a whole number: " + value;
      } else if (name == "--module") {
        options.modulePath = value;
      } else if (name == "--input") {
        if (isDirectory(value)) return "--input: is a directory: " + value;
        options.inputFile = value;
      } else if (name == "--download-dir") {
        if (!isDirectory(value)) return "--download-dir: no such directory: " + value;
        options.downloadDirectory = value;
      } else {
        options.traceFile = value;
      }
    } else {
      return "unknown option: " + argument + " (module options go after --)";
    }
  }
  if (options.quiet && !options.check) return "--quiet goes with --check";
  return std::nullopt;
}

}  // namespace quorvex
