// Shared fixtures: real temporary directories with real file times, and whole visits of the
// module under the stand-in host with a scripted caller.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/host_services.h"
#include "local/scripted_caller.h"
#include "support/captured_stream.h"
#include "visit/enter_module.h"

namespace quorvex::testing {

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

/// A local wall-clock time as a time_t.
time_t localTime(int year, int month, int day, int hour, int minute, int second = 0);

/// A fresh directory under the system's temporary folder, removed with everything in it.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// Writes a file (directories on the way are made) and gives its path.
  std::string write(const std::string& name, const std::string& content,
                    std::optional<time_t> modified = std::nullopt) const;
  /// The directory's path with a trailing '/'.
  std::string slash() const { return path + "/"; }

  std::string path;
};

/// A caller's record for a previous call at the given local time, colour terminal.
UserRecord lastCallAt(int year, int month, int day, int hour, int minute);

/// What one visit showed and did.
struct VisitResult {
  std::vector<std::string> trace;  // one entry per trace line
  std::string screen;              // what the caller's screen received
  std::string notices;             // the host's own notices
  ModuleEnd end = ModuleEnd::Returned;

  /// True when the trace has exactly this line.
  bool contains(const std::string& line) const;
};

/// Runs the module once with module arguments after argv[0] = modulePath, keys from input.
VisitResult visit(FileSystem& files, const HostData& hostData, const std::string& modulePath,
                  const std::vector<std::string>& arguments, const std::string& input,
                  std::optional<std::string> downloadDirectory = std::nullopt);

/// Runs the quorvex binary with arguments; gives its exit status and fills out and err.
int runQuorvex(const std::vector<std::string>& arguments, std::string& out, std::string& err);

/// In a forked child: becomes command[0] (looked up on PATH when it names no folder) with the
/// rest as its arguments; a child that cannot ends with status 127.
[[noreturn]] void execCommand(const std::vector<std::string>& command);
/// The same with the program apart from its arguments.
[[noreturn]] void execProgram(const std::string& program,
                              const std::vector<std::string>& arguments);

/// Runs command (as execCommand does), standard error as this process's; its standard output,
/// or nothing when it could not run or did not end with status 0.
std::optional<std::string> runProgram(const std::vector<std::string>& command);

/// Runs program with arguments, standard input /dev/null; beforeExec (async-signal-safe) runs
/// in the child first, and its failure gives status 126. Killed by a signal: 128 + signal.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string& out, std::string& err, bool (*beforeExec)() = nullptr);

/// Reads a whole file.
std::string readWholeFile(const std::string& path);

/// Splits text into lines (without line ends).
std::vector<std::string> splitLines(const std::string& text);

}  // namespace quorvex::testing
