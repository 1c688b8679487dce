/*
 * Checks a download's name and packs it into the message header.
 */
#include "web/web_frames.h"

#include <algorithm>

namespace quorvex {

std::optional<std::string> fileFrameHead(std::string_view name) {
  bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\';
  });
  if (name.empty() || name.size() > 255 || !plain) return std::nullopt;
  std::string head;
  head += kFileFrame;
  // The 255 limit above makes the length fit one byte: 200 goes out as 0xC8.
  head += static_cast<char>(name.size());
  head += name;
  return head;
}

}  // namespace quorvex
