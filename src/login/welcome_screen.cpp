/*
 * Greets a caller with the board's name and welcome screen, and tells the board check which files
 * of that screen exist. Both parts start from kWelcomeScreen, so a new name there changes what is
 * shown and what is checked together.
 */
#include "login/welcome_screen.h"

#include "host/real_file_system.h"
#include "visit/standin_host.h"
#include "visit/trace.h"

namespace quorvex {

void showWelcome(LineCaller& caller, const std::string& boardName, const HostData& hostData) {
  caller.say("Welcome to " + boardName + ".");
  // The module's own way to a screen, so the welcome is confined, coloured and paged alike.
  RealFileSystem files;
  Trace untraced;
  StandinHost host(caller, files, hostData, untraced);
  host.showDisplayFile(kWelcomeScreen);
}

std::vector<Finding> welcomeScreenFindings(FileSystem& files, const std::string& displayDirectory,
                                           bool accounts) {
  // Joined without a separator, so displayDirectory has to end in its own.
  const std::string base = displayDirectory + kWelcomeScreen;
  std::vector<std::string> found;
  // At most two paths are found, .ANS before .ASC, so found[0] and found[1] are enough for the
  // text below.
  for (const char* form : {".ANS", ".ASC"}) {
    PathStatus status = files.statusOf(base + form);
    if (status.kind != PathStatus::Missing) found.push_back(escapedAndCut(status.foundPath));
  }
  std::string where = found.empty()       ? std::string()
                      : found.size() == 1 ? found[0]
                                          : found[0] + " and " + found[1];
  // Without accounts the sense turns round: a missing screen is nothing to report, while an
  // existing one gets a finding.
  if (!accounts) {
    if (found.empty()) return {};
    return {{FindingKind::WelcomeScreen, where,
             "never shown: the welcome screen is shown before the handle, on a board with "
             "accounts (--users)"}};
  }
  if (found.empty()) {
    return {{FindingKind::WelcomeScreen, "",
             "no welcome screen (" + escapedAndCut(base) +
                 ".ANS or .ASC): callers read only the board's name before their handle"}};
  }
  return {{FindingKind::WelcomeScreen, where,
           found.size() == 1 ? "the welcome screen every caller reads before their handle"
                             : "the welcome screen callers read before their handle (.ANS in "
                               "colour, .ASC in monochrome)"}};
}

}  // namespace quorvex
