// quorvex: the module under our stand-in host.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "accounts/account_libraries.h"
#include "app/account_commands.h"
#include "app/check_command.h"
#include "app/form_settings.h"
#include "app/node_commands.h"
#include "app/parse_host_options.h"
#include "app/setting_keys.h"
#include "app/version.h"
#include "board/new_board.h"
#include "door/door_call.h"
#include "host/real_file_system.h"
#include "listener/listener.h"
#include "local/local_call.h"
#include "log/call_log.h"
#include "login/account_session.h"
#include "node/host_name.h"
#include "node/node_handover.h"
#include "node/node_role.h"
#include "ssh/libssh_library.h"
#include "telnet/libtelnet_library.h"
#include "web/web_tls.h"

namespace {

/// The running executable's absolute path, so an installed copy finds its profile beside it.
std::string executablePath(const char* fallback) {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return fallback;
  return std::string(buffer, static_cast<size_t>(length));
}

/// Opens what every node of a listener will need: the nodes inherit it instead of opening it
/// for each caller, and the sysop hears of a missing library now, not callers.
std::optional<std::string> openNodeLibraries(const quorvex::HostOptions& options) {
  std::string problem;
  if (options.listenAddress && quorvex::libtelnet(&problem) == nullptr) return problem;
  if (options.sshListenAddress && quorvex::findLibssh(&problem) == nullptr) return problem;
  if (options.tlsCertificate && quorvex::findTlsPlugin(&problem) == nullptr) return problem;
  if (options.usersFile) return quorvex::openAccountLibraries(*options.usersFile);
  return std::nullopt;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "quorvex: %s\nTry 'quorvex --help'.\n", message.c_str());
  return 2;
}

/// An SSH caller (sshd's ForceCommand) logs in at the terminal as telnet callers do. What
/// the sysop should know goes to --log, never onto the caller's screen.
int runLoginAtTerminal(const quorvex::HostOptions& options, const std::string& modulePath) {
  using namespace quorvex;
  std::string address = "local";
  if (const char* client = std::getenv("SSH_CLIENT")) {
    address = std::string(client).substr(0, std::string(client).find(' '));
  }
  CallLog log;
  log.file = options.logFile ? openLogFile(*options.logFile) : nullptr;
  log.machine = options.machine.value_or(hostName());
  AccountSession session = AccountSession::login(accountSettingsFor(options), address,
                                                 [&log, address](const LogText& text) {
                                                   if (log.file != nullptr)
                                                     log.callerLine({0, address}, text);
                                                 });
  int status = runLocalCall(localSettingsFor(options, modulePath, true), &session,
                            [&log, address](const LogText& text) {
                              if (log.file != nullptr) log.callerLine({0, address}, text);
                            });
  if (log.file != nullptr) std::fclose(log.file);
  return status;
}

/// The sysop at this terminal, or a script: what the board could not show the caller goes to
/// --log, or else to standard error.
int runAtThisMachine(const quorvex::HostOptions& options, const std::string& modulePath) {
  using namespace quorvex;
  CallLog log;
  log.file = nullptr;
  if (options.logFile) {
    log.file = openLogFile(*options.logFile);
    if (log.file == nullptr) {
      std::fprintf(stderr, "quorvex: --log: cannot append to %s\n", options.logFile->c_str());
      return 1;
    }
    log.machine = options.machine.value_or(hostName());
  }
  int status = runLocalCall(localSettingsFor(options, modulePath, false), nullptr,
                            [&log](const LogText& text) {
                              if (log.file != nullptr) {
                                log.line(text);
                              } else {
                                std::fprintf(stderr, "quorvex: %s\n", text.text().c_str());
                              }
                            });
  if (log.file != nullptr) std::fclose(log.file);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex;
  // A caller who is gone shows as a failed write, which ends the visit as a hangup.
  signal(SIGPIPE, SIG_IGN);
  // A node the listener started: none of the sysop's command line is read or built.
  if (argc > 1 && std::string_view(argv[1]) == kNodeRoleOption) return runNodeRole(argc, argv);
  HostOptions options;
  if (std::optional<std::string> error = parseHostOptions(argc, argv, options)) {
    return usageError(*error);
  }
  switch (options.form) {
    case Form::Help:
      std::fputs(kHostUsage.c_str(), stdout);
      return 0;
    case Form::Version:
      std::printf("quorvex %s\n", kQuorvexVersion);
      return 0;
    case Form::NewBoard:
      return writeNewBoard(*options.newBoard, newBoardSettings(), stdout, stderr);
    default:
      break;
  }
  const std::string modulePath = options.modulePath.value_or(executablePath(argv[0]));
  if (options.form == Form::Check) {
    RealFileSystem files;
    return runCheckCommand(files, options, modulePath, stdout);
  }
  if (int refused = refuseBrokenSettings(options, stderr)) return refused;
  switch (options.form) {
    case Form::AccountCommand:
      return runAccountCommand(options);
    case Form::NodeCommand:
      return runNodeCommand(options);
    case Form::Listener:
      if (std::optional<std::string> problem = openNodeLibraries(options)) {
        std::fprintf(stderr, "quorvex: %s\n", problem->c_str());
        return 1;
      }
      return runListener(listenerSettingsFor(options, modulePath));
    case Form::Login:
      return runLoginAtTerminal(options, modulePath);
    case Form::Door:
      return runDoor(doorSettingsFor(options, modulePath));
    case Form::Local:
      return runAtThisMachine(options, modulePath);
    case Form::Check:
    case Form::Help:
    case Form::Version:
    case Form::NewBoard:
      break;  // run above
  }
  return 1;
}
