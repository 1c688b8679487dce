#include "visit/board_check.h"

#include <algorithm>

#include "viewer/module_check.h"
#include "visit/module_argv.h"

namespace quorvex {

std::vector<Finding> boardFindings(FileSystem& files, const VisitSettings& visit,
                                   bool lastCallGiven) {
  HostData hostData{visit.user, visit.displayDirectory, visit.speed};
  return checkModule(files, hostData, moduleArgv(visit.modulePath, visit.moduleArguments),
                     lastCallGiven);
}

/// One finding as --check prints it, without the line end.
std::string findingLine(const Finding& finding) {
  // An empty place drops its colon too: "problem: menu: missing" with one, "problem: missing"
  // without.
  return std::string(isProblem(finding.kind) ? "problem" : "note") + ": " + finding.where +
         (finding.where.empty() ? "" : ": ") + finding.text;
}

bool boardMayServe(FileSystem& files, const VisitSettings& visit, FILE* errors,
                   const std::function<void(const std::string&)>& warn) {
  // Which bulletins are new since a last call is a note: it never stops a board.
  std::vector<Finding> findings = boardFindings(files, visit, false);
  const auto fatal = std::count_if(findings.begin(), findings.end(), [](const Finding& finding) {
    return isStartUpProblem(finding.kind);
  });
  if (fatal == 0) {
    for (const Finding& finding : findings) {
      if (isProblem(finding.kind)) warn(findingLine(finding));
    }
    return true;
  }
  // Refused: every problem in --check's own words, in one list, none of them in the log's form.
  long problems = 0;
  for (const Finding& finding : findings) {
    if (!isProblem(finding.kind)) continue;
    std::fprintf(errors, "%s\n", findingLine(finding).c_str());
    ++problems;
  }
  // Which profile was read (or was missing) is what a sysop looks at first.
  for (const Finding& finding : findings) {
    if (finding.kind == FindingKind::ProfilePath) {
      std::fprintf(errors, "%s\n", findingLine(finding).c_str());
    }
  }
  const std::string which =
      problems > fatal ? std::to_string(fatal) + " of the " + std::to_string(problems) + " problems"
                       : std::to_string(fatal) + (fatal == 1 ? " problem" : " problems");
  std::fprintf(errors,
               "quorvex: the board is not served: %s above would end callers' every visit with a "
               "failure message; 'quorvex --check' with the same options lists everything.\n",
               which.c_str());
  return false;
}

}  // namespace quorvex
