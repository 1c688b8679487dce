/*
 * Turns NodeSettings into lines of key=value between a version line and an end line, and parses
 * such text back strictly. Writing goes through put, which escapes the value so that it stays on
 * one line. Reading looks each key up in the table from keysOf, whose readers store straight into
 * local settings; these reach the caller's object after the whole text has passed. A new setting
 * therefore needs both a line in nodeSettingsText and an entry in keysOf, under the same key, or
 * the reader refuses the text as having an unknown key.
 */
#include "node/node_settings_text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "accounts/account_store.h"

namespace quorvex {
namespace {

constexpr std::string_view kFirstLine = "quorvex-node-settings 1";
constexpr std::string_view kLastLine = "end";  // a text cut short lacks it

// Backslash, newline and the other control bytes are escaped: a tab becomes \x09. Bytes from 0x80
// up pass unchanged, so text in any charset survives.
std::string escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Without the cast a byte from 0x80 up could be a negative char and pass for a control byte
    // below 0x20.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Backslash, x, two hex digits and the closing NUL.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Takes lower-case digits alone, as escaped writes them; -1 marks anything else.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// The value escaped held; none when an escape is broken or a control byte stands raw.
std::optional<std::string> unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    auto byte = static_cast<unsigned char>(value[i]);
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == value.size()) return std::nullopt;
    if (value[i] == '\\') {
      out += '\\';
    } else if (value[i] == 'n') {
      out += '\n';
    } else if (value[i] == 'x' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 &&
               hexDigit(value[i + 2]) >= 0) {
      // For \x1b this gives 1 * 16 + 11 = 27. The index then moves onto the second digit, and the
      // loop's own step moves past it.
      out += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The whole text must be the number: an empty text, a leading space or plus, trailing characters
// and a value too large for the type are all refused. On failure number may already be changed
// ("12x" leaves 12 in it), so callers must drop the result.
template <typename Number>
bool readNumber(std::string_view text, Number& number) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && !text.empty();
}

// The order of these six numbers is the format: readUser takes them back by position.
std::string userWords(const UserRecord& user) {
  return std::to_string(user.lastCallDay) + " " + std::to_string(user.lastCallMonth) + " " +
         std::to_string(user.lastCallYear) + " " + std::to_string(user.lastCallHour) + " " +
         std::to_string(user.lastCallMinute) + " " + std::to_string(user.userFlags);
}

// Expects five numbers, each followed by one space, then the flags. A doubled space leaves an
// empty word, which readNumber refuses, and a day of 256 fails because it does not fit the byte.
bool readUser(std::string_view text, UserRecord& user) {
  uint8_t* bytes[] = {&user.lastCallDay, &user.lastCallMonth, &user.lastCallYear,
                      &user.lastCallHour, &user.lastCallMinute};
  for (uint8_t* byte : bytes) {
    size_t space = text.find(' ');
    if (space == std::string_view::npos || !readNumber(text.substr(0, space), *byte)) return false;
    text.remove_prefix(space + 1);
  }
  return readNumber(text, user.userFlags);
}

/// How one key is read: false when its value is no value of that key.
using ReadValue = std::function<bool(const std::string&)>;

// One entry of the key table. A key that is not a list may come once; readNodeSettings enforces
// that, not the reader function.
struct Key {
  ReadValue read;
  bool list = false;  // may come more than once, each adding an item
};

// Serves both directions: the writer prints this word and the reader compares against it, so a new
// choice must get its own word here and a place in the reader's loop.
const char* colourWord(ColourChoice colour) {
  switch (colour) {
    case ColourChoice::Mono:
      return "mono";
    case ColourChoice::Ansi:
      return "ansi";
    case ColourChoice::Ask:
      break;
  }
  return "ask";
}

/// The keys of the settings s, reading into s; an account key into accounts, which the
/// reader keeps only when the store is named.
std::map<std::string, Key, std::less<>> keysOf(NodeSettings& s, AccountSettings& accounts) {
  // The helpers below make readers that hold references to the fields, so the settings and
  // accounts given to keysOf must stay in place for as long as the map is used.
  auto text = [](std::string& field) {
    return Key{[&field](const std::string& value) {
      field = value;
      return true;
    }};
  };
  auto optionalText = [](std::optional<std::string>& field) {
    return Key{[&field](const std::string& value) {
      field = value;
      return true;
    }};
  };
  // Appends instead of replacing, so the items keep the order of their lines.
  auto list = [](std::vector<std::string>& field) {
    return Key{[&field](const std::string& value) {
                 field.push_back(value);
                 return true;
               },
               true};
  };
  auto flag = [](bool& field) {
    return Key{[&field](const std::string& value) {
      if (value != "yes" && value != "no") return false;
      field = value == "yes";
      return true;
    }};
  };
  auto number = [](auto& field) {
    return Key{[&field](const std::string& value) { return readNumber(value, field); }};
  };
  // An unknown charset name leaves the field as it was and makes the line a problem.
  auto charset = [](Charset& field) {
    return Key{[&field](const std::string& value) {
      std::optional<Charset> named = charsetNamed(value);
      if (named) field = *named;
      return named.has_value();
    }};
  };
  VisitSettings& v = s.visit;
  return {
      {"display-directory", text(v.displayDirectory)},
      {"module-path", text(v.modulePath)},
      {"module-argument", list(v.moduleArguments)},
      {"user", Key{[&v](const std::string& value) { return readUser(value, v.user); }}},
      {"speed", number(v.speed)},
      {"colour", Key{[&v](const std::string& value) {
         for (ColourChoice each : {ColourChoice::Ask, ColourChoice::Mono, ColourChoice::Ansi}) {
           if (value == colourWord(each)) {
             v.colour = each;
             return true;
           }
         }
         return false;
       }}},
      {"charset", charset(v.charset)},
      {"idle-seconds", Key{[&v](const std::string& value) {
         // Read into a wide signed type first, so that a negative count is recognised and refused;
         // zero is accepted.
         long long seconds = 0;
         if (!readNumber(value, seconds) || seconds < 0) return false;
         v.idleLimit = std::chrono::seconds(seconds);
         return true;
       }}},
      {"hide-server-paths", flag(v.hideServerPaths)},
      {"download-directory", optionalText(v.downloadDirectory)},
      {"trace-file", optionalText(v.trace.file)},
      {"trace-machine", optionalText(v.trace.machine)},
      {"users", text(accounts.usersFile)},
      {"spool", optionalText(accounts.spoolFile)},
      {"new-users", flag(accounts.newUsers)},
      {"accounts-board-name", text(accounts.boardName)},
      {"accounts-charset", charset(accounts.charset)},
      {"board-name", text(s.boardName)},
      {"transfer-idle-seconds", number(s.transferIdleSeconds)},
      {"log-machine", text(s.logMachine)},
      {"web-origin", text(s.webOrigin)},
      {"trusted-proxy", list(s.trustedProxies)},
  };
}

}  // namespace

// Optional settings that are not set get no line at all, and the reader then leaves them at their
// defaults. An empty string still gets its line, with nothing after the equals sign.
std::string nodeSettingsText(const NodeSettings& s) {
  std::string out(kFirstLine);
  out += '\n';
  auto put = [&out](const char* key, std::string_view value) {
    out += key;
    out += '=';
    out += escaped(value);
    out += '\n';
  };
  auto flag = [&put](const char* key, bool value) { put(key, value ? "yes" : "no"); };
  const VisitSettings& v = s.visit;
  put("display-directory", v.displayDirectory);
  put("module-path", v.modulePath);
  for (const std::string& argument : v.moduleArguments) put("module-argument", argument);
  put("user", userWords(v.user));
  put("speed", std::to_string(v.speed));
  put("colour", colourWord(v.colour));
  put("charset", charsetName(v.charset));
  put("idle-seconds", std::to_string(v.idleLimit.count()));
  flag("hide-server-paths", v.hideServerPaths);
  if (v.downloadDirectory) put("download-directory", *v.downloadDirectory);
  if (v.trace.file) put("trace-file", *v.trace.file);
  if (v.trace.machine) put("trace-machine", *v.trace.machine);
  // The users line is written whenever there are accounts, even with an empty path, because its
  // presence is what tells the reader to keep them.
  if (const std::optional<AccountSettings>& accounts = s.accounts) {
    put("users", accounts->usersFile);
    if (accounts->spoolFile) put("spool", *accounts->spoolFile);
    flag("new-users", accounts->newUsers);
    put("accounts-board-name", accounts->boardName);
    put("accounts-charset", charsetName(accounts->charset));
  }
  put("board-name", s.boardName);
  put("transfer-idle-seconds", std::to_string(s.transferIdleSeconds));
  put("log-machine", s.logMachine);
  put("web-origin", s.webOrigin);
  for (const std::string& proxy : s.trustedProxies) put("trusted-proxy", proxy);
  out += kLastLine;
  out += '\n';
  return out;
}

// Works on local copies and returns at the first problem, so a refused text leaves the caller's
// settings untouched. No value returned means success.
std::optional<std::string> readNodeSettings(std::string_view text, NodeSettings& settings) {
  NodeSettings read;
  AccountSettings accounts;
  std::map<std::string, Key, std::less<>> keys = keysOf(read, accounts);
  std::set<std::string, std::less<>> seen;
  int lineNumber = 0;
  bool ended = false;
  auto problem = [&lineNumber](const std::string& what) {
    return "node settings, line " + std::to_string(lineNumber) + ": " + what;
  };
  while (!text.empty()) {
    ++lineNumber;
    size_t newline = text.find('\n');
    // Catches a text cut in the middle of a line; one cut between two lines is caught after the
    // loop by the lacking end line.
    if (newline == std::string_view::npos) return problem("the line has no end");
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (ended) return problem("text after the end");
    if (lineNumber == 1) {
      if (line != kFirstLine) return problem("not node settings of this version of quorvex");
      continue;
    }
    // Cannot be mistaken for a setting, which needs an equals sign, and a newline inside a value
    // is escaped, so a value cannot forge this line.
    if (line == kLastLine) {
      ended = true;
      continue;
    }
    // The first equals sign splits the line, so a value may hold more of them: web-origin=a=b
    // gives the value a=b.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return problem("no key=value");
    std::string_view key = line.substr(0, equals);
    auto found = keys.find(key);
    if (found == keys.end()) return problem("unknown key " + std::string(key));
    // List keys skip the insertion and may repeat. Any other key is recorded here, and a second
    // insertion fails, which marks it as given twice.
    if (!found->second.list && !seen.emplace(key).second) {
      return problem(std::string(key) + " given twice");
    }
    std::optional<std::string> value = unescaped(line.substr(equals + 1));
    if (!value) return problem("a broken escape in " + std::string(key));
    if (!found->second.read(*value)) return problem("no value of " + std::string(key));
  }
  if (lineNumber == 0) return "node settings: empty";
  if (!ended) return problem("cut short: no end line");
  // Account keys were read into a separate object that is kept when users was seen. Without users
  // they would be lost silently, so their presence is reported instead.
  if (seen.contains("users")) {
    read.accounts = std::move(accounts);
  } else if (std::any_of(seen.begin(), seen.end(), [](const std::string& key) {
               return key == "spool" || key == "new-users" || key.starts_with("accounts-");
             })) {
    return "node settings: accounts without their store (users)";
  }
  // Must come after the last reader has run, since the readers in keys refer to the fields of
  // read.
  settings = std::move(read);
  return std::nullopt;
}

}  // namespace quorvex
