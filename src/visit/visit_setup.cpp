/*
 * Merges a visit's settings with what was learnt of the caller's terminal into one set-up, and
 * separately names and opens the trace file. Building the set-up touches no file.
 */
#include "visit/visit_setup.h"

#include <cstdio>

#include "visit/module_argv.h"

namespace quorvex {

VisitSetup visitSetup(const VisitSettings& settings, const CallerTerminal& terminal) {
  VisitSetup setup;
  setup.hostData = HostData{settings.user, settings.displayDirectory, settings.speed};
  // Ask defers to the terminal; otherwise only Ansi gives true, so Mono turns colour off.
  bool colour = settings.colour == ColourChoice::Ask ? terminal.colour
                                                     : settings.colour == ColourChoice::Ansi;
  if (colour) {
    setup.hostData.user.userFlags |= kColourTerminal;
  } else {
    // The default user record already carries this bit, so it must be cleared, not just left
    // unset.
    setup.hostData.user.userFlags &= ~kColourTerminal;
  }
  setup.moduleArgv = moduleArgv(settings.modulePath, settings.moduleArguments);
  setup.cp437 = chosenCharset(settings.charset, terminal.charset) == Charset::Cp437;
  setup.idleLimit = settings.idleLimit;
  setup.hideServerPaths = settings.hideServerPaths;
  setup.downloadDirectory = settings.downloadDirectory;
  return setup;
}

std::string traceFileName(const TraceSettings& settings, std::optional<int> node) {
  std::string name = settings.file.value_or("");
  // Without a node the machine is ignored: file "t", machine "a" gives "t", but with node 3
  // "t.a.3".
  if (!node) return name;
  if (settings.machine) name += "." + *settings.machine;
  return name + "." + std::to_string(*node);
}

std::optional<std::string> openTrace(Trace& trace, const TraceSettings& settings,
                                     std::optional<int> node) {
  // An empty result means no error, whether or not a trace was asked for.
  if (!settings.file) return std::nullopt;
  std::string name = traceFileName(settings, node);
  trace.file = std::fopen(name.c_str(), "we");  // e: close-on-exec
  if (trace.file == nullptr) return "cannot write " + name;
  return std::nullopt;
}

}  // namespace quorvex
