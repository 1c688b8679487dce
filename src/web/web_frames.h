// What the page and the server tell each other in a WebSocket message from the server.
// The first byte says what follows: terminal output (UTF-8 bytes), or a download (one byte
// name length, the name, then the file's bytes). The page's script reads the same layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

inline constexpr char kTerminalFrame = 0;
inline constexpr char kFileFrame = 1;

/// The bytes before a download's contents; nothing when name is empty, longer than 255
/// bytes, or holds a byte a file name never has (a control byte, '/' or '\\').
std::optional<std::string> fileFrameHead(std::string_view name);

}  // namespace quorvex
