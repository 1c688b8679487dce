// The one way every form sets a visit up from its settings, and opens the visit's trace.
#pragma once

#include <optional>
#include <string>

#include "line/charset.h"
#include "visit/run_visit.h"
#include "visit/trace.h"
#include "visit/visit_settings.h"

namespace quorvex {

/// What the form learnt of the caller's terminal, for what the settings leave to it.
struct CallerTerminal {
  bool colour = true;               // taken unless the settings say --mono or --ansi
  Charset charset = Charset::Utf8;  // taken when the settings' charset is Auto
};

/// The visit's set-up from settings: the module's argv, the caller as the module first sees
/// them (colour as settings.colour says, else as terminal says), the display directory, the
/// speed, the character set, the idle limit, downloads and whether server paths are hidden.
/// The trace is not opened (see openTrace); the form adds its line's own parts.
VisitSetup visitSetup(const VisitSettings& settings, const CallerTerminal& terminal);

/// The trace file's name: FILE, or for node number node FILE.N (FILE.MACHINE.N with a
/// machine), so that nodes never write one file at once.
std::string traceFileName(const TraceSettings& settings, std::optional<int> node = std::nullopt);

/// Opens settings' trace into trace, written afresh; nothing without a trace file. Why not
/// ("cannot write NAME") when the file cannot be written.
std::optional<std::string> openTrace(Trace& trace, const TraceSettings& settings,
                                     std::optional<int> node = std::nullopt);

}  // namespace quorvex
