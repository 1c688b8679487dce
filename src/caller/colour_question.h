// Whether a caller on a network line sees colour: a terminal that understands ANSI answers
// the cursor-position request, one that does not stays silent.
#pragma once

#include <chrono>
#include <string>

#include "line/line.h"

namespace quorvex {

/// How long a terminal has to answer.
inline constexpr std::chrono::milliseconds kColourAnswerWait{2000};

/// Asks the terminal on line where its cursor is; true when an answer (ESC [ ... R) comes
/// within wait. Keys typed meanwhile are added to typedAhead, the answer is not.
bool askForColour(Line& line, std::string& typedAhead,
                  std::chrono::milliseconds wait = kColourAnswerWait);

}  // namespace quorvex
