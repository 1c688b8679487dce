#include "door/door_call.h"

#include <signal.h>

#include <cstdio>

#include "accounts/account_time.h"
#include "door/door_connection.h"
#include "door/drop_file_host_data.h"
#include "door/find_drop_file.h"
#include "door/previous_call.h"
#include "host/real_file_system.h"
#include "log/call_log.h"
#include "login/account_session.h"
#include "login/login.h"
#include "transfer/zmodem_send.h"
#include "transfer/zmodem_sender.h"
#include "visit/board_check.h"
#include "visit/stop_signal.h"
#include "visit/visit_exit_status.h"
#include "visit/visit_setup.h"

namespace quorvex {
namespace {

int doorError(const std::string& message, int status) {
  std::fprintf(stderr, "quorvex: %s\n", message.c_str());
  return status;
}

/// The --users store for a caller the door can remember; nothing without one. A store that
/// cannot be opened is reported: the caller still gets the visit, with the drop file's date.
std::unique_ptr<AccountStore> openDoorStore(const DoorSettings& settings,
                                            const DropFile& dropFile) {
  if (!settings.usersFile) return nullptr;
  if (!rememberableHandle(callerHandle(dropFile))) {
    std::fputs("quorvex: the drop file names no caller to remember; the visit is not recorded\n",
               stderr);
    return nullptr;
  }
  std::string error;
  std::unique_ptr<AccountStore> store;
  try {
    store = openAccountStore(*settings.usersFile, settings.spoolFile, error);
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

/// The door's lines about its caller, on standard error: the node first, and "-" for the
/// address, which only the board in front knows.
CallerLog doorCallerLog(int node) {
  return [place = CallerPlace{node, ""}](const LogText& words) {
    std::fprintf(stderr, "quorvex: node %d %s %s\n", place.node,
                 placeAddress(place.address).c_str(), words.text().c_str());
  };
}

/// The visit's set-up; a store that fails is reported and let go, the drop file deciding.
VisitSetup setUpVisit(const DropFile& dropFile, const DoorSettings& settings,
                      std::unique_ptr<AccountStore>& store) {
  try {
    return doorVisitSetup(dropFile, settings, store.get());
  } catch (const StoreError& failure) {
    std::fprintf(stderr, "quorvex: the user base is not reachable: %s\n", failure.what());
    store.reset();
    return doorVisitSetup(dropFile, settings, nullptr);
  }
}

}  // namespace

VisitSetup doorVisitSetup(const DropFile& dropFile, const DoorSettings& settings,
                          AccountStore* store) {
  VisitSettings visit = settings.visit;
  visit.user = previousCallFor(dropFile, settings.boardName, store);
  visit.speed = connectionSpeedOf(dropFile);
  // Code page 437 is what BBS terminal programs read; a Unix terminal on the far end asks
  // for UTF-8.
  VisitSetup setup = visitSetup(visit, {dropFile.colour, Charset::Cp437});
  if (dropFile.minutesLeft)
    setup.timeLimit = Clock::now() + std::chrono::minutes(*dropFile.minutesLeft);
  return setup;
}

int runDoor(const DoorSettings& settings) {
  // Everything that can be wrong with the drop file or the options is found before the
  // caller's line is touched: the board gets its caller back as it handed them over.
  const DoorOptions& door = settings.door;
  std::string path, error;
  if (!findDropFile(door.dropFile.value_or(""), door.node, path, error)) {
    return doorError(error, 2);
  }
  DropFile dropFile;
  if (!readDropFile(path, dropFile, error)) return doorError(error, 2);
  RealFileSystem files;
  if (!boardMayServe(files, settings.visit, stderr, logLine)) return 2;
  if (!findZmodemSender()) std::fprintf(stderr, "quorvex: %s\n", kNoZmodemSender);
  if (door.node) dropFile.node = door.node;
  std::unique_ptr<AccountStore> store = openDoorStore(settings, dropFile);
  VisitSetup setup = setUpVisit(dropFile, settings, store);
  // The visit is counted however it ends, under the board's name for the caller.
  CallerLog callerLog = doorCallerLog(dropFile.node.value_or(0));
  AccountSession record = AccountSession::doorCaller(
      std::move(store),
      DoorVisit{newVisitId(), settings.boardName, callerHandle(dropFile), utcSecondsNow()},
      callerLog);
  setup.hooks.push_back(&record);
  bool colour = (setup.hostData.user.userFlags & kColourTerminal) != 0;

  if (std::optional<std::string> failed = openTrace(setup.trace, settings.visit.trace)) {
    return doorError("--trace: " + *failed, 2);
  }
  DoorConnection connection;
  if (std::optional<DoorLineError> failed = connection.open(dropFile, path, door, colour)) {
    setup.trace.close();
    return doorError(failed->message, failed->status);
  }

  // At the terminal, raw mode has handlers of its own that put the terminal back, with the
  // colour reset and the row ended; elsewhere the board's next screen must not start beside
  // the closing title, in its colour. A board that ends its door (SIGTERM, or SIGHUP when
  // its caller dropped) gets a clean end: the caller told, the visit recorded.
  const bool atTerminal = connection.atTerminal();
  if (atTerminal) {
    setup.closingReset = false;
  } else {
    setup.stopRequested = stopOnSignals({SIGTERM, SIGHUP, SIGINT});
  }
  // The sysop testing at the console reads what the terminal form would show there.
  if (atTerminal && settings.visit.charset == Charset::Auto) setup.cp437 = false;
  CallerLimits limits = callerLimits(setup);
  limits.controlKeysHangUp = atTerminal;
  LineCaller caller(connection.line(), setup.cp437, std::move(limits));
  // sz -e always: a door cannot know whether the board agreed telnet BINARY. The caller's
  // name comes from the drop file, whose lines stay out of logs. A door serves no metrics,
  // so nothing counts its downloads.
  setup.sendFile = zmodemFileSender({caller, "", callerLog, nullptr},
                                    {connection.line(), true, settings.transferIdle});
  setup.log = callerLog;
  CallEnd end = runVisit(caller, files, setup);
  return exitStatusOfVisit(end, setup.trace, settings.visit.trace.file);
}

}  // namespace quorvex
