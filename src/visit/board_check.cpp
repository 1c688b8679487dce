/*
 * Turns the host's options into the data and argument list a run would get, has checkModule look
 * at them, and decides from the findings whether the board may open. boardMayServe works on the
 * list boardFindings gives and words each line it reports through findingLine.
 */
#include "visit/board_check.h"

#include "viewer/module_check.h"
#include "visit/module_argv.h"

namespace quorvex {

std::vector<Finding> boardFindings(FileSystem& files, const HostOptions& options,
                                   const std::string& modulePath) {
  HostData hostData{options.user, options.displayDirectory, options.speed};
  return checkModule(files, hostData, moduleArgv(modulePath, options.moduleArguments),
                     options.lastCallGiven);
}

/// One finding as --check prints it, without the line end.
std::string findingLine(const Finding& finding) {
  // An empty place drops its colon too: "problem: menu: missing" with one, "problem: missing"
  // without.
  return std::string(isProblem(finding.kind) ? "problem" : "note") + ": " + finding.where +
         (finding.where.empty() ? "" : ": ") + finding.text;
}

bool boardMayServe(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                   FILE* errors, const std::function<void(const std::string&)>& warn) {
  int fatal = 0;
  std::vector<Finding> findings = boardFindings(files, options, modulePath);
  for (const Finding& finding : findings) {
    // Tested before isProblem, so a start-up problem is counted and printed but not sent to warn
    // as well. Notes match neither branch and are dropped here.
    if (isStartUpProblem(finding.kind)) {
      std::fprintf(errors, "%s\n", findingLine(finding).c_str());
      ++fatal;
    } else if (isProblem(finding.kind)) {
      warn(findingLine(finding));
    }
  }
  // Warnings alone do not keep the board closed.
  if (fatal == 0) return true;
  // Which profile was read (or was missing) is what a sysop looks at first.
  for (const Finding& finding : findings) {
    if (finding.kind == FindingKind::ProfilePath) {
      std::fprintf(errors, "%s\n", findingLine(finding).c_str());
    }
  }
  std::fprintf(errors,
               "quorvex: the board is not served: %d problem%s above would end callers' every "
               "visit with a failure message; 'quorvex --check' with the same options lists "
               "everything.\n",
               fatal, fatal == 1 ? "" : "s");
  return false;
}

}  // namespace quorvex
