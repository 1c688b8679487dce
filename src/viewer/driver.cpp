/*
 * Runs the module for one caller, from options and settings through the catalogue to either
 * sequential reading or the menu loop. The steps share one RunState, and their order matters:
 * options may change what the settings load, and the catalogue search needs the loaded root name.
 * Each ending, normal or failed, goes through finish, which hands control back to the host.
 */
#include "viewer/driver.h"

#include <cstdarg>

#include "config/options.h"
#include "config/settings.h"
#include "viewer/catalogue.h"
#include "viewer/closing_screen.h"
#include "viewer/download.h"
#include "viewer/prompt.h"
#include "viewer/reader.h"

namespace quorvex {
namespace {

[[noreturn]] void finish(RunState& state, const std::string* message) {
  // The current prompt may point at one of the texts reset below, so it is cleared before them.
  state.currentPrompt = nullptr;
  for (auto* text : {&state.Menu, &state.MenuNX, &state.Auto, &state.AutoNX, &state.listTextColour,
                     &state.listNumberColour}) {
    text->reset();
  }
  if (message != nullptr) {
    state.host.write(*message);
    // The closing TAB makes the host wait for Enter, so the caller can read the message before the
    // closing screen replaces it.
    state.host.writeText("\n%cPress [%cEnter%c] to continue...\t", kNormalColour, kHighlightColour,
                         kNormalColour);
  }
  showClosingScreen(state);
  state.host.returnToHost();
}

void scanOptions(RunState& state, int argc, const char* const* argv) {
  OptionScanner scanner;
  for (int c; (c = nextOption(scanner, argc, argv, kModuleOptions)) != -1;) {
    if (!applyModuleOption(state, c, scanner.optionArgument)) {
      terminate(state, "Option not recognized: '%c'\n", c);
    }
  }
}

/// Ends the run at a setting it cannot do without.
struct EndRunOnFailure final : SettingsFailures {
  explicit EndRunOnFailure(RunState& state) : state(state) {}
  [[noreturn]] void fail(const SettingsFailure& failure) override {
    // The message goes in as an argument, so a percent sign inside it is not taken for a format.
    terminate(state, "%s", failure.message().c_str());
  }
  RunState& state;
};

bool anyNew(const RunState& state) {
  for (BulletinState entry : state.table) {
    if (entry == New) return true;
  }
  return false;
}

void showMenuScreen(RunState& state) {
  state.host.write("\f");
  state.host.runMenuFunction(kShowDisplayFile, state.showFileName);
}

void showBulletin(RunState& state, PromptResult number) {
  // Bulletin 0 is refused here even when the table has it, and the range is tested before the
  // table is indexed.
  if (number >= 1 && number <= kHighestBulletin && state.table[number] != Absent) {
    state.host.write("\f");
    state.host.runMenuFunction(kShowDisplayFile, bulletinName(state, number));
    state.host.write(kPressEnter);
  } else {
    state.host.writeText(kNoSuchBulletin, number);
  }
}

// Leaves only through terminate. Each other command comes back to the bottom of the loop, where
// the menu screen is drawn again before the next prompt.
[[noreturn]] void runMenuLoop(RunState& state) {
  state.currentPrompt = menuPrompt(state);
  showMenuScreen(state);
  for (;;) {
    PromptResult result = runCommandPrompt(state);
    switch (result) {
      case CmdEmpty:
      case CmdReshow:
      // An answer of 0 just redraws the menu, without the message that other unknown numbers get.
      case 0:
        break;
      case CmdNew:
        state.host.write("\f");
        state.NewOnly = true;
        readSequentially(state);
        state.currentPrompt = menuPrompt(state);
        break;
      case CmdDownload:
        // With NoXfer set, the command does nothing but redraw the menu.
        if (!state.NoXfer) downloadBulletin(state, std::nullopt);
        break;
      case CmdQuit:
        terminate(state);
      default:
        showBulletin(state, result);
    }
    showMenuScreen(state);
  }
}

}  // namespace

void terminate(RunState& state, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is built before finish resets the state's strings, so arguments may point into them.
  std::string message = formatTextV(format, args);
  va_end(args);
  finish(state, &message);
}

void terminate(RunState& state) {
  finish(state, nullptr);
}

void runModule(HostServices& host, const HostData& hostData, FileSystem& files, int argc,
               const char* const* argv) {
  RunState state(host, hostData, files);
  // The default profile path is the module's own path with .INI, set before the options are
  // scanned so that an option can replace it.
  if (argc > 0 && argv[0] != nullptr) state.profilePath = replaceExtension(argv[0], ".INI");
  scanOptions(state, argc, argv);
  EndRunOnFailure endRun(state);
  loadSettings(state, files, hostData, endRun);
  // Without a findings argument the catalogue stops at the first number that is too high, leaving
  // the table incomplete, so the run ends here.
  if (std::optional<std::string> tooHigh = buildCatalogue(state)) {
    terminate(state,
              "\x01"
              "Bulletin number exceeds max ( "
              "\x03"
              "%d"
              "\x01"
              " ): '"
              "\x07"
              "%s"
              "\x01"
              "'",
              kHighestBulletin + 1, tooHigh->c_str());
  }
  state.currentPrompt = &state.Menu;
  if (state.AutoRead) {
    if (!anyNew(state)) {
      // With nothing new to read, the run ends without a message or the closing screen.
      state.quietExit = true;
      terminate(state);
    }
    readSequentially(state);
    terminate(state);
  }
  // Tested only after the AutoRead branch, since a run that reads in sequence never shows the menu
  // file.
  if (state.showFileName == kNoMenuFile)
    terminate(state, kFileNotFound, state.showFileName.c_str());
  runMenuLoop(state);
}

}  // namespace quorvex
