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

}  // namespace quorvex
