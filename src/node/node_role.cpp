#include "node/node_role.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/handed_bytes.h"
#include "node/node.h"
#include "node/node_handover.h"
#include "node/node_settings_text.h"
#include "node/ssh_node.h"
#include "node/starter_role.h"
#include "node/web_node.h"
#include "ssh/ssh_line.h"
#include "ssh/ssh_server.h"
#include "web/web_connection.h"
#include "web/web_tls.h"

namespace quorvex {
namespace {

/// How long telling a busy SSH caller may take, and answering a browser 503 in TLS.
constexpr auto kBusySshTime = std::chrono::seconds(10);
constexpr auto kBusyTlsTime = std::chrono::seconds(3);

/// The most a handed settings text, key or certificate chain may hold: far beyond any real one.
constexpr size_t kLongestHanded = 1 << 20;

/// Says why the process cannot run as it was started, for the listener's standard error.
int refuse(const std::string& why) {
  std::fprintf(stderr, "quorvex: node: %s\n", why.c_str());
  return kNodeFailure;
}

bool handed(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

/// A process of the TLS port loads the plug-in from the file the listener opened for it,
/// which its user may not reach by name.
void takeHandedTlsPlugin() {
  if (handed(handed::kTlsPlugin)) takeTlsPluginFrom(handed::kTlsPlugin);
}

/// The handed bytes at fd, or empty when none were handed.
std::optional<std::string> handedBytes(int fd) {
  if (!handed(fd)) return std::string();
  return readHandedBytes(fd, kLongestHanded);
}

std::optional<int> nodeNumber(std::string_view word) {
  int number = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size() || number < 1) return std::nullopt;
  return number;
}

/// What the listener shares with the node, mapped; each missing one left out.
struct MappedShares {
  std::unique_ptr<SharedBoardCounters> counters = SharedBoardCounters::mapHanded(handed::kCounters);
  std::unique_ptr<SharedNodeRecords> records = SharedNodeRecords::mapHanded(handed::kRecords);
  std::unique_ptr<SharedNodeEndings> endings = SharedNodeEndings::mapHanded(handed::kEndings);

  NodeShares shares() const {
    return {counters ? counters->counters() : nullptr, records.get(), endings.get()};
  }
};

/// A node for one caller: the settings, the log and the shares it was handed, then its kind's
/// own run.
int runNode(NodeRole role, const std::vector<std::string_view>& words) {
  NodeSettings settings;
  std::optional<std::string> text = handedBytes(handed::kSettings);
  if (!text) return refuse("the settings handed over are no sealed text");
  if (text->empty()) return refuse("no settings were handed over");
  if (std::optional<std::string> problem = readNodeSettings(*text, settings))
    return refuse(*problem);
  std::optional<std::string> early = handedBytes(handed::kEarly);
  if (!early) return refuse("the caller's first bytes cannot be read");

  CallLog log;
  log.machine = settings.logMachine;
  if (handed(handed::kLog)) {
    log.file = fdopen(handed::kLog, "a");
    if (log.file == nullptr) return refuse("the log cannot be written");
  }
  MappedShares mapped;
  NodeShares shares = mapped.shares();

  if (role == NodeRole::Web) {
    if (words.size() != 1) return refuse("web takes the address a balancer named");
    std::shared_ptr<WebTls> tls;
    if (handed(handed::kCertificate)) {
      std::optional<std::string> certificate = handedBytes(handed::kCertificate);
      std::optional<std::string> key = handedBytes(handed::kKey);
      std::string why = "the certificate or key cannot be read";
      if (certificate && key) tls = loadWebTls(WebTlsPem{*certificate, *key}, why);
      if (!tls) return refuse(why);
    }
    WebArrival arrival{std::string(words[0]), *early};
    return runWebNode(handed::kConnection, handed::kRequest, arrival, settings, log, shares, tls);
  }
  std::optional<int> number = words.size() == 2 ? nodeNumber(words[0]) : std::nullopt;
  if (!number) return refuse("a node takes its number and its caller's address");
  std::string address(words[1]);
  if (role == NodeRole::Telnet) {
    return runTelnetNode(handed::kConnection, *number, address, settings, log, shares, *early);
  }
  std::optional<std::string> key = handedBytes(handed::kKey);
  std::string why = "no host key was handed over";
  std::unique_ptr<SshServer> server;
  if (key && !key->empty()) server = sshServerFromKey(*key, "the handed host key", false, why);
  if (!server) return refuse(why);
  return runSshNode(handed::kConnection, *number, address, *server, settings, log, shares);
}

/// A short-lived process telling a caller who cannot be served why.
int runTurnAway(NodeRole role, const std::vector<std::string_view>& words) {
  if (words.size() != (role == NodeRole::SshBusy ? 1u : 0u)) {
    return refuse("a turn-away takes its text over SSH, and nothing in TLS");
  }
  if (role == NodeRole::SshBusy) {
    std::optional<std::string> key = handedBytes(handed::kKey);
    std::string why = "no host key was handed over";
    std::unique_ptr<SshServer> server;
    if (key && !key->empty()) server = sshServerFromKey(*key, "the handed host key", false, why);
    if (!server) return refuse(why);
    turnAwaySshCaller(*server, handed::kConnection, std::string(words[0]), kBusySshTime);
    return 0;
  }
  if (!handed(handed::kCertificate) || !handed(handed::kKey)) {
    return refuse("no certificate and key were handed over");
  }
  std::optional<std::string> early = handedBytes(handed::kEarly);
  std::optional<std::string> certificate = handedBytes(handed::kCertificate);
  std::optional<std::string> key = handedBytes(handed::kKey);
  std::string why = "the certificate or key cannot be read";
  std::shared_ptr<WebTls> tls;
  if (early && certificate && key) tls = loadWebTls(WebTlsPem{*certificate, *key}, why);
  if (!tls) return refuse(why);
  refuseTlsConnection(*tls->server, handed::kConnection, *early, kBusyTlsTime);
  return 0;
}

}  // namespace

int runNodeRole(int argc, char** argv) {
  // One caller, one thread at a time mostly: more arenas only cost the node memory.
  mallopt(M_ARENA_MAX, 1);
  // What the node was handed stays its own: nothing it starts (sz) inherits it.
  for (int fd = handed::kFirst; fd <= handed::kLast; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  takeHandedTlsPlugin();
  std::optional<NodeRole> role = argc > 2 ? nodeRoleOf(argv[2]) : std::nullopt;
  if (!role) return refuse("no such kind of node");
  std::vector<std::string_view> words(argv + 3, argv + argc);
  if (*role == NodeRole::SshBusy || *role == NodeRole::TlsBusy) return runTurnAway(*role, words);
  if (*role == NodeRole::Starter) {
    std::optional<NodeRole> kind = words.size() == 1 ? nodeRoleOf(words[0]) : std::nullopt;
    if (kind != NodeRole::Ssh) return refuse("a starter starts SSH nodes");
    return runStarter(*kind, runNode);
  }
  return runNode(*role, words);
}

}  // namespace quorvex
