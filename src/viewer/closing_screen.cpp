/*
 * Draws a centred title five times in the same place, from dark to bright and back, so that it
 * seems to shine. Quiet runs, callers without colour and slow lines get nothing.
 */
#include "viewer/closing_screen.h"

#include "config/settings.h"

namespace quorvex {
namespace {

constexpr int kShineColours[] = {8, 7, 15, 7, 8};
constexpr int kTitleRow = 10;
constexpr int kScreenWidth = 80;
constexpr int32_t kFramePause = 145;
constexpr int32_t kSlowestShownSpeed = 9600;

}  // namespace

void shineText(HostServices& host, std::string_view text, int column, int row, int32_t framePause) {
  for (int attribute : kShineColours) {
    // Writing moves the cursor on, so it is put back for the next colour to cover the same cells.
    host.setCursor(column, row);
    host.setColour(attribute);
    host.write(text);
    host.pause(framePause);
  }
}

void showClosingScreen(RunState& state) {
  if (state.quietExit || state.noClosingScreen || !isColourCaller(state.hostData)) return;
  int32_t speed = state.hostData.connectionSpeed;
  // A speed of 0 is let through; 2400 stops here and 9600 does not.
  if (speed != 0 && speed < kSlowestShownSpeed) return;
  std::string title = formatText("%s v.%s", kProgramName, kProgramVersion);
  title += ' ';
  title += kTitleNotice;
  state.host.write("\f");
  int column = (kScreenWidth - static_cast<int>(title.size())) / 2;
  shineText(state.host, title, column, kTitleRow, kFramePause);
}

}  // namespace quorvex
