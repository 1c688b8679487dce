// quorvex: the module under our stand-in host, for one caller.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <exception>

#include "host/real_file_system.h"
#include "standin/check_command.h"
#include "standin/host_options.h"
#include "standin/raw_terminal.h"
#include "standin/scripted_caller.h"
#include "standin/standin_host.h"
#include "standin/terminal_caller.h"
#include "standin/visit.h"

namespace {

/// The running executable's absolute path, so an installed copy finds its profile beside it.
std::string executablePath(const char* fallback) {
  char buffer[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length. A failed or
  // empty read falls back to the name the shell passed.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return fallback;
  return std::string(buffer, static_cast<size_t>(length));
}

int usageError(const std::string& message) {
  // Status 2 marks a command line, or a file named on it, that cannot be used; main's own status 1
  // means the terminal or the host failed.
  std::fprintf(stderr, "quorvex: %s\nTry 'quorvex --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex;
  HostOptions options;
  if (std::optional<std::string> error = parseHostOptions(argc, argv, options)) {
    return usageError(*error);
  }
  // Help and the check return before the trace is opened, so an existing trace file is not
  // truncated by either.
  if (options.help) {
    std::fputs(kHostUsage, stdout);
    return 0;
  }
  if (options.check) {
    RealFileSystem files;
    return runCheckCommand(files, options, options.modulePath.value_or(executablePath(argv[0])),
                           stdout);
  }

  Trace trace;
  // Opened while the terminal is still in its normal mode, so the usage message prints as ordinary
  // lines.
  if (options.traceFile) {
    trace.file = std::fopen(options.traceFile->c_str(), "w");
    if (trace.file == nullptr) return usageError("--trace: cannot write " + *options.traceFile);
  }
  FILE* input = stdin;
  if (options.inputFile) {
    input = std::fopen(options.inputFile->c_str(), "rb");
    if (input == nullptr) return usageError("--input: cannot read " + *options.inputFile);
  }

  HostData hostData{options.user, options.displayDirectory, options.speed};
  RealFileSystem files;
  ScriptedCaller scripted(input, stdout, stderr);
  // Keys typed at a terminal, unless a script was named.
  RawTerminal rawTerminal;
  std::optional<TerminalCaller> terminal;
  // A script wins even at a terminal, and piped input without --input also goes to the scripted
  // caller.
  if (!options.inputFile && isatty(STDIN_FILENO)) {
    bool colour = (options.user.userFlags & kColourTerminal) != 0;
    if (std::optional<std::string> error = rawTerminal.enter(STDIN_FILENO, STDOUT_FILENO, colour)) {
      std::fprintf(stderr, "quorvex: %s\n", error->c_str());
      return 1;
    }
    terminal.emplace(STDIN_FILENO, STDOUT_FILENO, options.cp437);
  }
  // The cast gives both branches one type. The host keeps using this caller, so both objects are
  // declared before it and outlive it.
  Caller& caller = terminal ? static_cast<Caller&>(*terminal) : scripted;
  StandinHost host(caller, files, hostData, trace);
  host.downloadDirectory = options.downloadDirectory;

  // The program path takes element 0, as in any argv: with "-- a b" the module gets three
  // elements, the path, a and b.
  std::vector<std::string> moduleArgv{options.modulePath.value_or(executablePath(argv[0]))};
  moduleArgv.insert(moduleArgv.end(), options.moduleArguments.begin(),
                    options.moduleArguments.end());
  try {
    runVisit(host, files, moduleArgv);
  } catch (const std::exception& failure) {
    // Out of memory and the like: say so and give the terminal back, never abort in raw mode.
    std::fflush(stdout);
    std::fprintf(stderr, "quorvex: the host failed: %s\n", failure.what());
    return 1;
  }

  std::fflush(stdout);
  if (trace.file != nullptr) std::fclose(trace.file);
  // stdin was not opened here, so it is left alone.
  if (input != stdin) std::fclose(input);
  return 0;
}
