/*
 * Runs the module check for one module and prints its findings to out, one line each, as a problem
 * or a note. Problems alone decide the result: 0 without any, 1 with one or more, so a module with
 * notes only still gives 0.
 */
#include "standin/check_command.h"

#include "viewer/module_check.h"

namespace quorvex {

int runCheckCommand(FileSystem& files, const HostOptions& options, const std::string& modulePath,
                    FILE* out) {
  HostData hostData{options.user, options.displayDirectory, options.speed};
  std::vector<std::string> argv{modulePath};
  argv.insert(argv.end(), options.moduleArguments.begin(), options.moduleArguments.end());
  std::vector<Finding> findings = checkModule(files, hostData, argv, options.lastCallGiven);
  int problems = 0;
  for (const Finding& finding : findings) {
    bool problem = isProblem(finding.kind);
    problems += problem ? 1 : 0;
    // The count comes before this skip, so quiet changes what is printed but not the result.
    if (options.quiet && !problem) continue;
    std::fprintf(out, "%s: %s%s%s\n", problem ? "problem" : "note", finding.where.c_str(),
                 finding.where.empty() ? "" : ": ", finding.text.c_str());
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
