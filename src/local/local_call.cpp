#include "local/local_call.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "caller/line_caller.h"
#include "host/real_file_system.h"
#include "line/fd_line.h"
#include "line/raw_terminal.h"
#include "local/scripted_caller.h"
#include "visit/visit_exit_status.h"
#include "visit/visit_setup.h"

namespace quorvex {
namespace {

int usageError(const std::string& message) {
  std::fprintf(stderr, "quorvex: %s\nTry 'quorvex --help'.\n", message.c_str());
  return 2;
}

CallEnd runAtTerminal(FileSystem& files, VisitSetup& setup, bool deferLog, int& status) {
  bool colour = (setup.hostData.user.userFlags & kColourTerminal) != 0;
  RawTerminal rawTerminal;
  if (std::optional<std::string> error = rawTerminal.enter(STDIN_FILENO, STDOUT_FILENO, colour)) {
    std::fprintf(stderr, "quorvex: %s\n", error->c_str());
    status = 1;
    return CallEnd::Failure;
  }
  FdLine line(STDIN_FILENO, STDOUT_FILENO);
  LineCaller caller(line, setup.cp437, callerLimits(setup));
  setup.closingReset = false;  // putting the terminal back resets the colour and ends the row
  // Lines for a log on the caller's own screen wait until the screen is the shell's again.
  std::vector<LogText> held;
  CallerLog log = setup.log;
  if (log && deferLog) setup.log = [&held](const LogText& text) { held.push_back(text); };
  CallEnd end = runVisit(caller, files, setup);
  rawTerminal.restore();
  for (const LogText& text : held) log(text);
  return end;
}

CallEnd runScripted(FILE* input, FileSystem& files, VisitSetup& setup) {
  bool screen = isatty(STDOUT_FILENO);
  ScriptedCaller scripted(input, stdout, stderr, screen && !setup.cp437);
  // The shell prompt must not start beside the closing title, in its colour.
  setup.closingReset = screen;
  CallEnd end = runVisit(scripted, files, setup);
  std::fflush(stdout);
  return end;
}

}  // namespace

int runLocalCall(const LocalSettings& settings, VisitHooks* hooks, LocalLog log) {
  // At this terminal the caller sees colour and reads UTF-8 unless the sysop says otherwise.
  VisitSetup setup = visitSetup(settings.visit, {true, Charset::Utf8});
  if (std::optional<std::string> error = openTrace(setup.trace, settings.visit.trace)) {
    return usageError("--trace: " + *error);
  }
  FILE* input = stdin;
  if (settings.inputFile) {
    input = std::fopen(settings.inputFile->c_str(), "rbe");  // e: close-on-exec
    if (input == nullptr) return usageError("--input: cannot read " + *settings.inputFile);
  }
  setup.log = std::move(log);

  RealFileSystem files;
  int status = 0;
  CallEnd end;
  if (!settings.inputFile && isatty(STDIN_FILENO)) {
    if (hooks != nullptr) setup.hooks.push_back(hooks);
    end = runAtTerminal(files, setup, !settings.logToFile, status);
  } else {
    end = runScripted(input, files, setup);
  }
  if (input != stdin) std::fclose(input);
  return std::max(status, exitStatusOfVisit(end, setup.trace, settings.visit.trace.file));
}

}  // namespace quorvex
