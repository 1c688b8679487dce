/*
 * Walks the table upward, showing a bulletin and then asking for a command; R repeats the inner
 * loop for the same number, Q ends the walk.
 */
#include "viewer/reader.h"

#include "viewer/download.h"
#include "viewer/prompt.h"

namespace quorvex {

void readSequentially(RunState& state) {
  state.currentPrompt = state.NoXfer ? &state.AutoNX : &state.Auto;
  for (int i = 1; i <= kHighestBulletin; ++i) {
    if (state.table[i] == Absent || (state.NewOnly && state.table[i] == Old)) continue;
    for (;;) {
      state.host.runMenuFunction(kShowDisplayFile, bulletinName(state, i));
      PromptResult result = runCommandPrompt(state);
      // Downloading does not repeat the bulletin: the loop breaks below and moves on.
      if (result == CmdDownload && !state.NoXfer) downloadBulletin(state, i);
      if (result == CmdQuit) return;
      if (result != CmdReshow) break;
    }
  }
}

}  // namespace quorvex
