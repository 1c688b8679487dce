/*
 * Asks the caller for one command and reduces the answer to a single number that callers can
 * branch on. runCommandPrompt does the terminal work in a fixed order (list, prompt, read) and
 * hands the line to interpretCommand, which touches no state.
 */
#include "viewer/prompt.h"

#include <cctype>
#include <climits>

#include "viewer/catalogue.h"

namespace quorvex {
namespace {

void listUpdated(RunState& state) {
  const std::string empty;
  const std::string& text = state.listTextColour ? *state.listTextColour : empty;
  const std::string& number = state.listNumberColour ? *state.listNumberColour : empty;
  state.host.writeText("%sBulletins updated: ", text.c_str());
  bool any = false;
  // The walk starts at 1, so entry 0 is not listed. With 3 and 7 New the line reads "3, 7": the
  // comma goes before each number but the first.
  for (int i = 1; i <= kHighestBulletin; ++i) {
    if (state.table[i] != New) continue;
    if (any) {
      state.host.writeText("%s, %s%d", text.c_str(), number.c_str(), i);
    } else {
      state.host.writeText("%s%d", number.c_str(), i);
    }
    any = true;
  }
  if (any) {
    state.host.write("\n");
  } else {
    state.host.writeText("%sNone.\n", number.c_str());
  }
}

}  // namespace

PromptResult interpretCommand(std::string_view typed) {
  if (typed.empty()) return CmdEmpty;
  // toupper is undefined for negative values, which a plain char above 127 may be, hence the cast.
  // Later characters are ignored, so "quit" acts as Q.
  switch (std::toupper(static_cast<unsigned char>(typed[0]))) {
    case 'D':
      return CmdDownload;
    case 'N':
      return CmdNew;
    case 'Q':
      return CmdQuit;
    case 'R':
      return CmdReshow;
  }
  // Four characters cannot leave the 16-bit range, but longer input must not wrap either.
  int value = leadingNumber(typed);
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<PromptResult>(value);
}

PromptResult runCommandPrompt(RunState& state) {
  state.host.write("\n");
  if (state.ListNew) listUpdated(state);
  if (state.currentPrompt != nullptr) writeOwned(state.host, *state.currentPrompt);
  return interpretCommand(state.host.readLine(4, kLineAnyText));
}

}  // namespace quorvex
