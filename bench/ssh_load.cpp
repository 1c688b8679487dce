// Many SSH callers at once against a running listener: each makes a whole scripted visit
// (menu, two bulletins, N through every bulletin, Q) over a session channel with a pty,
// through libssh's client. Reports the visits completed, the proportional memory (PSS) of
// every node while all callers are connected, and the time from a keystroke to its echo
// with every caller connected.
//
// Usage: ssh_load PORT LISTENER_PID CALLERS
#include <libssh/libssh.h>

#include <chrono>
#include <string>

#include "load_run.h"

namespace {

/// A caller on a pty session over libssh, with the load's bounds.
struct SshCaller {
  explicit SshCaller(int port) {
    session = ssh_new();
    if (session == nullptr) return;
    int quiet = SSH_LOG_NOLOG;
    unsigned int portNumber = static_cast<unsigned int>(port);
    ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
    ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
    ssh_options_set(session, SSH_OPTIONS_USER, "guest");
    // The bench's own listener on loopback: its host key is not checked.
    if (ssh_connect(session) != SSH_OK) return;
    if (ssh_userauth_none(session, nullptr) != SSH_AUTH_SUCCESS) return;
    channel = ssh_channel_new(session);
    if (channel == nullptr || ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_pty_size(channel, "xterm", 80, 25) != SSH_OK ||
        ssh_channel_request_shell(channel) != SSH_OK) {
      return;
    }
    ready = true;
  }
  ~SshCaller() {
    if (channel != nullptr) ssh_channel_free(channel);
    if (session != nullptr) {
      ssh_disconnect(session);
      ssh_free(session);
    }
  }
  bool sendKeys(const std::string& keys) {
    return ssh_channel_write(channel, keys.data(), static_cast<uint32_t>(keys.size())) ==
           static_cast<int>(keys.size());
  }
  /// Reads what arrives within half a second; false once the board has closed.
  bool pump() {
    char buffer[4096];
    int got = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 500);
    if (got > 0) data.append(buffer, static_cast<size_t>(got));
    return got >= 0 && !(got == 0 && ssh_channel_is_eof(channel));
  }
  bool waitFor(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      size_t at = data.find(text, matched);
      if (at != std::string::npos) {
        matched = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > until || !pump()) return false;
    }
  }
  bool waitForClose() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (!pump()) return true;
    }
    return false;
  }

  ssh_session session = nullptr;
  ssh_channel channel = nullptr;
  bool ready = false;
  std::string data;
  size_t matched = 0;
};

/// One caller's whole visit over SSH.
bool visit(Shared& shared, int index, int callers, bool& arrived) {
  SshCaller client(shared.port);
  if (!client.ready) return failedAt("connect");
  return scriptedVisit(client, shared, index, callers, arrived);
}

}  // namespace

int main(int argc, char** argv) {
  return runLoad(argc, argv, "ssh_load", visit);
}
