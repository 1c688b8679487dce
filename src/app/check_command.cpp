#include "app/check_command.h"

#include "login/welcome_screen.h"
#include "visit/board_check.h"
#include "visit/display_text_check.h"

namespace quorvex {

int runCheckCommand(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                    FILE* out) {
  int problems = 0;
  std::vector<Finding> findings = boardFindings(files, options, modulePath);
  for (std::vector<Finding> more :
       {utf8TextFindings(files, options.displayDirectory),
        welcomeScreenFindings(files, options.displayDirectory, options.usersFile.has_value())}) {
    findings.insert(findings.end(), more.begin(), more.end());
  }
  orderFindings(findings);
  for (const Finding& finding : findings) {
    bool problem = isProblem(finding.kind);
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
