// The board check's look inside the display files: text typed in UTF-8 where the board shows
// code page 437.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/finding.h"
#include "host/file_system.h"

namespace quorvex {

/// The 1-based number of the first line of text that reads as UTF-8 rather than code page 437
/// (a multi-byte UTF-8 character, and no byte above 0x7F that is not part of one); 0 when none.
int firstUtf8Line(std::string_view text);

/// A note for each display file (.ASC, .ANS) in displayDirectory with UTF-8 text in it, naming
/// the file and the line: callers would see stray characters there.
std::vector<Finding> utf8TextFindings(FileSystem& files, const std::string& displayDirectory);

}  // namespace quorvex
