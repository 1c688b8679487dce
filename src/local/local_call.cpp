#include "local/local_call.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "caller/line_caller.h"
#include "caller/screen_bytes.h"
#include "host/real_file_system.h"
#include "line/fd_line.h"
#include "line/raw_terminal.h"
#include "local/scripted_caller.h"
#include "visit/call.h"
#include "visit/finish_call.h"

namespace quorvex {
namespace {

int usageError(const std::string& message) {
  std::fprintf(stderr, "quorvex: %s\nTry 'quorvex --help'.\n", message.c_str());
  return 2;
}

CallEnd runAtTerminal(FileSystem& files, CallSetup& setup, Trace& trace, bool colour,
                      CallHooks* hooks, int& status) {
  RawTerminal rawTerminal;
  if (std::optional<std::string> error = rawTerminal.enter(STDIN_FILENO, STDOUT_FILENO, colour)) {
    std::fprintf(stderr, "quorvex: %s\n", error->c_str());
    status = 1;
    return CallEnd::Failure;
  }
  FdLine line(STDIN_FILENO, STDOUT_FILENO);
  LineCaller caller(line, setup.cp437);
  CallEnd end = CallEnd::Hangup;
  try {
    if (hooks == nullptr || hooks->beforeVisit(caller, setup)) {
      end = runCall(caller, files, setup, trace, stderr);
      if (hooks != nullptr) hooks->afterVisit(end);
    }
  } catch (const CallerHangup&) {
    // Gone at the login: nothing to record.
  }
  rawTerminal.restore();  // resets the colour and ends the row
  return end;
}

CallEnd runScripted(FILE* input, FileSystem& files, const CallSetup& setup, Trace& trace,
                    bool colour) {
  bool screen = isatty(STDOUT_FILENO);
  ScriptedCaller scripted(input, stdout, stderr, screen && !setup.cp437);
  CallEnd end = runCallFor(scripted, files, setup, trace, stderr);
  if (screen) {
    // The shell prompt must not start beside the closing title, in its colour.
    std::fputs(colour ? "\x1b[0m\r\n" : "\r\n", stdout);
  }
  std::fflush(stdout);
  return end;
}

}  // namespace

int runLocalCall(const HostOptions& options, const std::string& modulePath, CallHooks* hooks) {
  Trace trace;
  if (options.traceFile) {
    trace.file = std::fopen(options.traceFile->c_str(), "w");
    if (trace.file == nullptr) return usageError("--trace: cannot write " + *options.traceFile);
  }
  FILE* input = stdin;
  if (options.inputFile) {
    input = std::fopen(options.inputFile->c_str(), "rb");
    if (input == nullptr) return usageError("--input: cannot read " + *options.inputFile);
  }

  CallSetup setup;
  setup.hostData = HostData{options.user, options.displayDirectory, options.speed};
  setup.moduleArgv.push_back(modulePath);
  setup.moduleArgv.insert(setup.moduleArgv.end(), options.moduleArguments.begin(),
                          options.moduleArguments.end());
  setup.downloadDirectory = options.downloadDirectory;
  setup.cp437 = options.charset == Charset::Cp437;
  setup.hideServerPaths = hooks != nullptr;  // a caller who logs in, over SSH, is no sysop
  bool colour = (options.user.userFlags & kColourTerminal) != 0;

  RealFileSystem files;
  int status = 0;
  CallEnd end = !options.inputFile && isatty(STDIN_FILENO)
                    ? runAtTerminal(files, setup, trace, colour, hooks, status)
                    : runScripted(input, files, setup, trace, colour);
  if (input != stdin) std::fclose(input);
  return std::max(status, finishOneCall(end, trace, options.traceFile));
}

}  // namespace quorvex
