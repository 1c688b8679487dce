#include "telnet/terminal_charset.h"

#include <cctype>
#include <string>

namespace quorvex {
namespace {

constexpr std::string_view kUnixEmulators[] = {"xterm", "screen",    "tmux",  "rxvt",
                                               "linux", "alacritty", "kitty", "foot"};

/// The family a terminal type belongs to: the name before its first variant mark
/// (xterm-256color, screen.xterm, xterm+256color), lower case.
std::string family(std::string_view type) {
  std::string name;
  for (char c : type) {
    if (c == '-' || c == '.' || c == '+' || c == '_') break;
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return name;
}

}  // namespace

Charset charsetForTerminalType(std::string_view type) {
  std::string name = family(type);
  for (std::string_view emulator : kUnixEmulators) {
    if (name == emulator) return Charset::Utf8;
  }
  return Charset::Cp437;
}

}  // namespace quorvex
