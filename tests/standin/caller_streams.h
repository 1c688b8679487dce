// A scripted caller on real streams: keys from a temporary file, screen and notices kept.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin/scripted_caller.h"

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

/// A ScriptedCaller reading keys, writing to the captured screen and notices.
struct CallerStreams {
  explicit CallerStreams(const std::string& keys) : input(std::tmpfile()) {
    std::fwrite(keys.data(), 1, keys.size(), input);
    std::rewind(input);
  }
  ~CallerStreams() { std::fclose(input); }
  CallerStreams(const CallerStreams&) = delete;
  CallerStreams& operator=(const CallerStreams&) = delete;

  FILE* input;
  CapturedStream screen;
  CapturedStream notices;
  ScriptedCaller caller{input, screen.file, notices.file};
};

}  // namespace quorvex::testing
