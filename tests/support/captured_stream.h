// Collects what a FILE* receives, for tests and fuzz runs that read back a host's output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvex::testing {

/// Collects what a FILE* receives.
struct CapturedStream {
  CapturedStream() : file(open_memstream(&data, &size)) {}
  ~CapturedStream() {
    std::fclose(file);
    std::free(data);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  /// Everything written so far.
  std::string text() {
    std::fflush(file);
    return std::string(data, size);
  }
  char* data = nullptr;
  size_t size = 0;
  FILE* file;
};

}  // namespace quorvex::testing
