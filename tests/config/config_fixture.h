// The shared in-memory board for the configuration tests, run as whole visits.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include "support/memory_board.h"
#include "support/test_support.h"
#include "support/trace_lines.h"

namespace quorvex::testing {

struct ConfigBoard : MemoryBoard {
  void profile(const std::string& text) { files.addFile(kProfilePath, text); }
  VisitResult run(const std::string& input, const std::vector<std::string>& arguments = {}) {
    return visit(files, hostData, kModulePath, arguments, input);
  }
};

/// True when the closing title screen was shown.
inline bool showedClosingScreen(const VisitResult& result) {
  return result.contains("pause 145");
}

/// How many file descriptors this process has open.
inline int openDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace quorvex::testing
