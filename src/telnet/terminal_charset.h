// Which character set a caller's terminal reads, judged by the terminal type it names.
#pragma once

#include <string_view>

#include "line/charset.h"

namespace quorvex {

/// Utf8 when type names a Unix terminal emulator (xterm, screen, tmux, rxvt, linux,
/// alacritty, kitty, foot, or a variant such as xterm-256color or screen.xterm), in any
/// letter case; Cp437 for everything else, an empty type included: BBS terminal programs.
Charset charsetForTerminalType(std::string_view type);

}  // namespace quorvex
