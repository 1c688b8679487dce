// The listener's start: the log, the signal pipe, what each port serves with (a host key, a
// certificate), the board's check, then the listening sockets; a fault in any stops the
// board before it serves anyone.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/real_file_system.h"
#include "listener/listen_address.h"
#include "listener/listener_state.h"
#include "listener/serve_as_user.h"
#include "listener/signal_pipe.h"
#include "log/call_log.h"
#include "node/handed_bytes.h"
#include "node/node.h"
#include "node/node_settings_text.h"
#include "transfer/zmodem_send.h"
#include "visit/board_check.h"

namespace quorvex {
namespace {

/// A port the sysop asked the board to listen on.
struct Place {
  const std::optional<std::string>& given;  // the option's address, if given
  std::function<void(int)> keep;            // takes the socket opened for it
  const char* option;                       // the option's name, for errors
  const char* what;                         // the port's name in the log
};

/// The places in the order they are opened and logged: the callers' ports in the order of
/// their table, then the health agent's and the metrics page's.
std::vector<Place> placesOf(const std::vector<std::unique_ptr<ListeningPort>>& ports,
                            const ListenerSettings& settings, int& health, int& metrics) {
  std::vector<Place> places;
  for (const std::unique_ptr<ListeningPort>& port : ports) {
    ListeningPort* row = port.get();
    places.push_back({row->row().address, [row](int fd) { row->listenOn(fd); }, row->row().option,
                      row->row().logName});
  }
  places.push_back(
      {settings.healthAddress, [&health](int fd) { health = fd; }, "--health", "health"});
  places.push_back(
      {settings.metricsAddress, [&metrics](int fd) { metrics = fd; }, "--metrics", "metrics"});
  return places;
}

/// Opens the --log file for appending; an exit status when it cannot.
std::optional<int> openLog(CallLog& log, const ListenerSettings& settings) {
  log.machine = settings.machine;
  if (!settings.logFile) return std::nullopt;
  log.file = openLogFile(*settings.logFile);
  if (log.file != nullptr) return std::nullopt;
  std::fprintf(stderr, "quorvex: --log: cannot append to %s\n", settings.logFile->c_str());
  return 2;
}

/// Each place's address read, or none for a place not asked for; an exit status for the
/// first that is no address.
std::optional<int> readAddresses(const std::vector<Place>& places,
                                 std::vector<std::optional<ListenAddress>>& addresses) {
  std::string error;
  for (const Place& place : places) {
    addresses.push_back(place.given ? parseListenAddress(*place.given, error) : std::nullopt);
    if (place.given && !addresses.back()) {
      std::fprintf(stderr, "quorvex: %s: %s\nTry 'quorvex --help'.\n", place.option, error.c_str());
      return 2;
    }
  }
  return std::nullopt;
}

/// The board's check before anyone is served: false when callers' visits would all fail;
/// warnings (and a missing sz for downloads by ZMODEM) go to the log.
bool checkBoardAtStart(Listener& listener, const NodeSettings& nodeSettings,
                       const std::vector<std::unique_ptr<ListeningPort>>& ports) {
  RealFileSystem files;
  auto warn = [&listener](const std::string& text) {
    listener.log().line("warning: " + boardText(text));
  };
  if (!boardMayServe(files, nodeSettings.visit, stderr, warn)) {
    return false;
  }
  const bool sz = std::any_of(ports.begin(), ports.end(), [](const auto& port) {
    return port->row().address && port->row().sendsWithSz;
  });
  if (sz && !findZmodemSender()) listener.log().line(boardText(kNoZmodemSender));
  return true;
}

/// Opens the socket of every place asked for, each logged with the port it got; an exit
/// status for the first that cannot be opened.
std::optional<int> openSockets(Listener& listener, const std::vector<Place>& places,
                               const std::vector<std::optional<ListenAddress>>& addresses) {
  std::string error;
  for (size_t i = 0; i < places.size(); ++i) {
    if (!addresses[i]) continue;
    const ListenAddress& where = *addresses[i];
    int socket = openListeningSocket(where, error);
    if (socket < 0) {
      std::fprintf(stderr, "quorvex: %s\n", error.c_str());
      return 1;
    }
    places[i].keep(socket);
    listener.log().line(boardText(places[i].what) + " on " + boardText(where.host) + " port " +
                        boardText(boundPort(socket)));
  }
  return std::nullopt;
}

/// Reads what each port serves with; an exit status for the first that cannot be had.
std::optional<int> preparePorts(Listener& listener,
                                const std::vector<std::unique_ptr<ListeningPort>>& ports) {
  for (const std::unique_ptr<ListeningPort>& port : ports) {
    if (std::optional<int> status = port->prepare(listener)) return status;
  }
  return std::nullopt;
}

/// With --user, the user callers are to be served as, looked up before anything is opened;
/// an exit status when it cannot be.
std::optional<int> findUser(const ListenerSettings& settings, std::optional<ServingUser>& user) {
  const std::optional<std::string>& name = settings.serveAsUser;
  if (!name) return std::nullopt;
  user.emplace();
  if (std::optional<std::string> problem = findServingUser(*name, *user)) {
    std::fprintf(stderr, "quorvex: --user: %s\n", problem->c_str());
    return 1;
  }
  return std::nullopt;
}

/// Once the ports are bound, before anyone is served: becomes the --user user, or says that
/// callers are served as root.
std::optional<int> serveAsUser(Listener& listener, const std::optional<ServingUser>& user) {
  if (!user) {
    if (geteuid() == 0) {
      listener.log().line("warning: running as root without --user: callers are served as root");
    }
    return std::nullopt;
  }
  if (std::optional<std::string> problem = becomeUser(*user)) {
    std::fprintf(stderr, "quorvex: --user: %s\n", problem->c_str());
    return 1;
  }
  listener.log().line("serving callers as user " + boardText(user->name) + " (uid " +
                      boardText(static_cast<long long>(user->uid)) + ")");
  return std::nullopt;
}

}  // namespace

std::optional<int> Listener::prepareNodes() {
  if (!starter_.usable()) {
    std::fprintf(stderr, "quorvex: cannot open /proc/self/exe to start nodes from: %s\n",
                 std::strerror(errno));
    return 1;
  }
  sealedSettings_ = sealedBytes("quorvex-node-settings", nodeSettingsText(settings_.node));
  if (sealedSettings_ < 0) {
    std::fprintf(stderr, "quorvex: cannot hand the settings to nodes: %s\n", std::strerror(errno));
    return 1;
  }
  return std::nullopt;
}

std::optional<int> Listener::start() {
  if (std::optional<int> status = openLog(log_, settings_)) return status;
  if (std::optional<int> status = prepareNodes()) return status;
  // Before the first "listening" line: a signal sent once the board says it listens is
  // always the board's to handle.
  if (!makeSignalPipe(wake_)) {
    std::fprintf(stderr, "quorvex: cannot make a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  const std::vector<Place> places = placesOf(ports_, settings_, health_, metrics_);
  std::vector<std::optional<ListenAddress>> addresses;
  if (std::optional<int> status = readAddresses(places, addresses)) return status;
  std::optional<ServingUser> user;
  if (std::optional<int> status = findUser(settings_, user)) return status;
  if (std::optional<int> status = preparePorts(*this, ports_)) return status;
  // The listener's own set-up first, then the board: nobody is served before both are sound.
  if (!checkBoardAtStart(*this, settings_.node, ports_)) return 2;
  if (std::optional<int> status = openSockets(*this, places, addresses)) return status;
  if (std::optional<int> status = serveAsUser(*this, user)) return status;
  for (const std::unique_ptr<ListeningPort>& port : ports_) port->logServing(*this);
  openControlSocket();
  return std::nullopt;
}

}  // namespace quorvex
