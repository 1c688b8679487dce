// What a caller has typed that the board has not yet taken. Like a terminal's type-ahead
// buffer it holds a few KiB and drops what comes beyond, so a caller who floods the line
// costs the board neither memory nor time: keys are taken from the front in constant time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "line/line.h"

namespace quorvex {

/// The most a caller may type ahead of the board; later keys are dropped until it catches up.
inline constexpr size_t kTypeAheadLimit = 4096;

/// Appends bytes to kept, dropping whatever would take it past kTypeAheadLimit.
void keepTypedAhead(std::string& kept, std::string_view bytes);

class TypeAhead {
 public:
  /// Adds what line has by deadline (Line::read's status); bytes beyond the limit are dropped.
  ReadStatus read(Line& line, Deadline deadline);
  /// Adds bytes typed somewhere else (before the visit), as far as the limit allows.
  void add(std::string_view bytes);
  /// The keys not yet taken.
  std::string_view unread() const { return std::string_view(bytes_).substr(start_); }
  /// True when every key typed has been taken.
  bool empty() const { return start_ == bytes_.size(); }
  /// Takes count bytes off the front.
  void take(size_t count);

 private:
  /// Moves the unread bytes to the front, so the limit counts only them.
  void compact();

  std::string bytes_;
  size_t start_ = 0;  // bytes before this have been taken
};

}  // namespace quorvex
