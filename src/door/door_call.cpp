#include "door/door_call.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "accounts/account_time.h"
#include "door/door_connection.h"
#include "door/drop_file_host_data.h"
#include "door/find_drop_file.h"
#include "door/previous_call.h"
#include "host/real_file_system.h"
#include "login/login.h"
#include "transfer/zmodem_send.h"
#include "transfer/zmodem_sender.h"
#include "visit/board_check.h"
#include "visit/finish_call.h"
#include "visit/trace.h"

namespace quorvex {
namespace {

volatile sig_atomic_t stopRequested = 0;

void onStop(int) {
  stopRequested = 1;
}

/// A board that ends its door (SIGTERM, or SIGHUP when its caller dropped) gets a clean end:
/// the caller told, the trace closed and the visit recorded.
void listenForStop() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) sigaction(signalNumber, &action, nullptr);
}

int doorError(const std::string& message, int status) {
  std::fprintf(stderr, "quorvex: %s\n", message.c_str());
  return status;
}

bool colourCaller(const DropFile& dropFile, const HostOptions& options) {
  if (options.monoGiven) return false;
  if (options.ansiGiven) return true;
  return dropFile.colour;
}

/// The --users store for a caller the door can remember; nothing without one. A store that
/// cannot be opened is reported: the caller still gets the visit, with the drop file's date.
std::unique_ptr<AccountStore> openDoorStore(const HostOptions& options, const DropFile& dropFile) {
  if (!options.usersFile) return nullptr;
  if (!rememberableHandle(callerHandle(dropFile))) {
    std::fputs("quorvex: the drop file names no caller to remember; the visit is not recorded\n",
               stderr);
    return nullptr;
  }
  std::string error;
  std::unique_ptr<AccountStore> store;
  try {
    store = openAccountStore(*options.usersFile, options.spoolFile, error);
  } catch (const StoreError& failure) {
    error = failure.what();
  }
  if (!store) std::fprintf(stderr, "quorvex: the user base is not reachable: %s\n", error.c_str());
  return store;
}

/// One line of the door's log, on standard error (the board's log, as a rule).
void logLine(const std::string& text) {
  std::fprintf(stderr, "quorvex: %s\n", text.c_str());
}

/// The visit counted for the caller in store, however it ended.
void recordVisit(AccountStore* store, const DoorVisit& visit) {
  if (store == nullptr) return;
  try {
    store->recordDoorVisit(visit);
  } catch (const StoreError& failure) {
    std::fprintf(stderr, "quorvex: the visit was not recorded: %s\n", failure.what());
  }
}

/// The visit's set-up; a store that fails is reported and let go, the drop file deciding.
CallSetup setUpCall(const DropFile& dropFile, const HostOptions& options,
                    const std::string& modulePath, std::unique_ptr<AccountStore>& store) {
  try {
    return doorCallSetup(dropFile, options, modulePath, store.get());
  } catch (const StoreError& failure) {
    std::fprintf(stderr, "quorvex: the user base is not reachable: %s\n", failure.what());
    store.reset();
    return doorCallSetup(dropFile, options, modulePath, nullptr);
  }
}

}  // namespace

CallSetup doorCallSetup(const DropFile& dropFile, const HostOptions& options,
                        const std::string& modulePath, AccountStore* store) {
  CallSetup setup;
  setup.hostData.displayDirectory = options.displayDirectory;
  setup.hostData.connectionSpeed = connectionSpeedOf(dropFile);
  setup.hostData.user = previousCallFor(dropFile, options.boardName, store);
  if (colourCaller(dropFile, options)) setup.hostData.user.userFlags |= kColourTerminal;
  setup.moduleArgv.push_back(modulePath);
  setup.moduleArgv.insert(setup.moduleArgv.end(), options.moduleArguments.begin(),
                          options.moduleArguments.end());
  // What BBS terminal programs read; a Unix terminal on the far end asks for UTF-8.
  setup.cp437 = options.charset != Charset::Utf8;
  setup.idleLimit = std::chrono::seconds(options.idleSeconds);
  setup.hideServerPaths = true;
  if (dropFile.minutesLeft)
    setup.timeLimit = Clock::now() + std::chrono::minutes(*dropFile.minutesLeft);
  return setup;
}

int runDoor(const HostOptions& options, const std::string& modulePath) {
  // Everything that can be wrong with the drop file or the options is found before the
  // caller's line is touched: the board gets its caller back as it handed them over.
  std::string path, error;
  if (!findDropFile(*options.dropFile, options.node, path, error)) return doorError(error, 2);
  DropFile dropFile;
  if (!readDropFile(path, dropFile, error)) return doorError(error, 2);
  RealFileSystem files;
  if (!boardMayServe(files, options, modulePath, stderr, logLine)) return 2;
  if (!findZmodemSender()) std::fprintf(stderr, "quorvex: %s\n", kNoZmodemSender);
  if (options.node) dropFile.node = options.node;
  std::unique_ptr<AccountStore> store = openDoorStore(options, dropFile);
  CallSetup setup = setUpCall(dropFile, options, modulePath, store);
  DoorVisit visit{newVisitId(), options.boardName, callerHandle(dropFile), utcSecondsNow()};
  bool colour = (setup.hostData.user.userFlags & kColourTerminal) != 0;

  Trace trace;
  if (options.traceFile) {
    trace.file = std::fopen(options.traceFile->c_str(), "w");
    if (trace.file == nullptr) return doorError("--trace: cannot write " + *options.traceFile, 2);
  }
  DoorConnection connection;
  if (std::optional<DoorLineError> failed =
          openDoorLine(dropFile, path, options, colour, connection)) {
    trace.close();
    return doorError(failed->message, failed->status);
  }

  // At the terminal, raw mode has handlers of its own that put the terminal back.
  if (!connection.terminal.active) {
    listenForStop();
    setup.stopRequested = &stopRequested;
  }
  // The sysop testing at the console reads what the terminal form would show there.
  if (connection.terminal.active && options.charset == Charset::Auto) setup.cp437 = false;
  LineCaller caller(*connection.line, setup.cp437);
  caller.controlKeysHangUp = connection.terminal.active;
  // sz -e always: a door cannot know whether the board agreed telnet BINARY. The caller's
  // name comes from the drop file, whose lines stay out of logs. A door serves no metrics,
  // so nothing counts its downloads.
  setup.sendFile = zmodemFileSender(
      {caller, options.displayDirectory, dropFile.node.value_or(0), "", logLine, nullptr},
      {*connection.line, true, std::chrono::seconds(options.transferIdleSeconds)});
  setup.log = logLine;
  CallEnd end = runCall(caller, files, setup, trace, stderr);
  recordVisit(store.get(), visit);
  // The board's next screen must not start beside the closing title, in its colour.
  if (!connection.line->hungUp() && !connection.terminal.active) {
    connection.line->write(colour ? "\x1b[0m\r\n" : "\r\n");
  }
  return finishOneCall(end, trace, options.traceFile);
}

}  // namespace quorvex
