/*
 * Turns findings into printed lines and an exit status, in two ways. refuseBrokenSettings looks
 * only at the problems already held in the options and can stop a run before it starts;
 * runCheckCommand merges those same problems with what three further checks find, sorts the lot
 * and prints it. Both write a finding through findingLine, so it reads the same in either place.
 */
#include "app/check_command.h"

#include "app/board_settings.h"
#include "app/form_settings.h"
#include "login/welcome_screen.h"
#include "visit/board_check.h"
#include "visit/display_text_check.h"

namespace quorvex {

int refuseBrokenSettings(const HostOptions& options, FILE* errors) {
  if (options.settingsProblems.empty()) return 0;
  for (const Finding& finding : options.settingsProblems) {
    std::fprintf(errors, "%s\n", findingLine(finding).c_str());
  }
  size_t count = options.settingsProblems.size();
  std::fprintf(
      errors,
      "quorvex: %s: %zu problem%s above in its %s; 'quorvex --check --board %s' "
      "lists everything.\n",
      options.form == Form::AccountCommand ? "nothing was done" : "the board is not served", count,
      count == 1 ? "" : "s", kBoardSettingsFile, options.boardDirectory.value_or("DIR").c_str());
  // Distinct from the check's 1. main stops on any non-zero value, so a run goes on only after the
  // 0 above.
  return 2;
}

int runCheckCommand(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                    FILE* out) {
  int problems = 0;
  // The board's own settings come first (their kind sorts first): with one of them wrong, the
  // board is not served at all.
  std::vector<Finding> findings = options.settingsProblems;
  for (std::vector<Finding> more :
       {boardFindings(files, visitSettingsFor(options, modulePath), options.lastCallGiven),
        utf8TextFindings(files, options.displayDirectory),
        welcomeScreenFindings(files, options.displayDirectory, options.usersFile.has_value())}) {
    findings.insert(findings.end(), more.begin(), more.end());
  }
  orderFindings(findings);
  for (const Finding& finding : findings) {
    bool problem = isProblem(finding.kind);
    // Counted before the quiet skip, so quiet changes what is printed and not the exit status: two
    // problems and one other finding print three lines and a total, or two lines when quiet, and
    // return 1 both times.
    problems += problem ? 1 : 0;
    if (options.quiet && !problem) continue;
    std::fprintf(out, "%s\n", findingLine(finding).c_str());
  }
  if (!options.quiet) {
    if (problems == 0) {
      std::fputs("No problems found.\n", out);
    } else {
      std::fprintf(out, "%d problem%s found.\n", problems, problems == 1 ? "" : "s");
    }
  }
  return problems == 0 ? 0 : 1;
}

}  // namespace quorvex
