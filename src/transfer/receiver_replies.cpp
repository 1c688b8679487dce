#include "transfer/receiver_replies.h"

namespace quorvex {
namespace {

constexpr char kCan = 0x18;
// A hex header: ZPAD ZPAD ZDLE 'B', then the frame type in two hex digits (ZSKIP is 5).
// Receivers send their headers in hex, and nothing else but cancels and the closing "OO".
constexpr std::string_view kSkipHeader =
    "\x18"
    "B05";

// Every header, hex or binary, begins ZPAD ZDLE; typed keys hardly ever do.
constexpr std::string_view kHeaderStart = "*\x18";

}  // namespace

void ReceiverReplies::feed(std::string_view bytes) {
  for (char c : bytes) {
    canRun_ = c == kCan ? canRun_ + 1 : 0;
    if (canRun_ >= kCancelRun) cancelled_ = true;
  }
  std::string window = tail_;
  window.append(bytes);
  if (window.find(kSkipHeader) != std::string::npos) skipped_ = true;
  if (window.find(kHeaderStart) != std::string::npos) started_ = true;
  size_t keep = kSkipHeader.size() - 1;
  tail_ = window.size() > keep ? window.substr(window.size() - keep) : window;
}

}  // namespace quorvex
