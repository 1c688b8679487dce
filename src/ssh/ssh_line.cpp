#include "ssh/ssh_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "line/poll_timeout.h"
#include "ssh/ssh_server_impl.h"

namespace quorvex {
namespace {

/// Keys received and not yet read by the host; beyond this the channel's window holds the
/// caller back.
constexpr size_t kMostUnread = 64 * 1024;
/// The longest terminal type kept; a longer one is no terminal's.
constexpr size_t kLongestTerminalType = 64;

/// A terminal type as it may be kept: printable ASCII and short, else empty.
std::string plainTerminalType(const char* type) {
  std::string text = type == nullptr ? "" : type;
  if (text.size() > kLongestTerminalType) return {};
  for (char c : text) {
    if (c <= ' ' || c > '~') return {};
  }
  return text;
}

}  // namespace

struct SshLine::Impl {
  ~Impl() {
    logRefusalCounts();
    if (event != nullptr) {
      libssh().ssh_event_remove_session(event, session);
      libssh().ssh_event_free(event);
    }
    if (channel != nullptr) libssh().ssh_channel_free(channel);
    if (session != nullptr) {
      libssh().ssh_disconnect(session);
      libssh().ssh_free(session);
    }
  }

  SshLogin login;
  ssh_session session = nullptr;
  ssh_event event = nullptr;
  ssh_channel channel = nullptr;
  ssh_server_callbacks_struct serverCallbacks{};
  ssh_channel_callbacks_struct channelCallbacks{};
  int failures = 0;
  bool authenticated = false;
  bool pty = false;
  bool shell = false;
  bool gone = false;
  std::string user;
  std::string term;
  WindowSize window;
  std::string received;
  /// Each kind of refusal met on this connection, in the order first met, with how often.
  std::vector<std::pair<const char*, long>> refusals;

  /// A refusal of kind what (one of a few fixed texts): logged the first time only, so a
  /// client repeating it cannot fill the log; logRefusalCounts says how often it came.
  void refused(const char* what) {
    auto kind = std::find_if(refusals.begin(), refusals.end(), [what](const auto& seen) {
      return std::strcmp(seen.first, what) == 0;
    });
    if (kind != refusals.end()) {
      ++kind->second;
      return;
    }
    refusals.emplace_back(what, 1);
    if (login.log) login.log("refused " + boardText(what));
  }
  /// At the connection's end: one line for each kind refused more than once, with its count.
  void logRefusalCounts() {
    for (const auto& [what, count] : refusals) {
      if (count > 1 && login.log)
        login.log("refused " + boardText(what) + " " + boardText(count) + " times in all");
    }
    refusals.clear();
  }
  /// Processes what the connection has brought within milliseconds; false once it is gone.
  bool pump(int milliseconds) {
    int rc = libssh().ssh_event_dopoll(event, milliseconds);
    if ((rc == SSH_ERROR && errno != EINTR) || !libssh().ssh_is_connected(session)) gone = true;
    if (channel != nullptr &&
        (libssh().ssh_channel_is_eof(channel) || libssh().ssh_channel_is_closed(channel)))
      gone = true;
    return !gone;
  }
};

namespace {

using Impl = SshLine::Impl;

Impl& implOf(void* userdata) {
  return *static_cast<Impl*>(userdata);
}

/// The window the client gave, at most 1000 cells each way; a size of 0 leaves it as it was.
void takeWindow(Impl& s, int width, int height) {
  if (width > 0 && height > 0) s.window = WindowSize{std::min(width, 1000), std::min(height, 1000)};
}

int onAuthNone(ssh_session, const char* user, void* userdata) {
  Impl& s = implOf(userdata);
  if (s.authenticated || !s.login.withoutPassword || !s.login.withoutPassword(user)) {
    return SSH_AUTH_DENIED;  // the client's first probe: no attempt of the caller's
  }
  s.authenticated = true;
  s.user = user;
  return SSH_AUTH_SUCCESS;
}

int onAuthPassword(ssh_session, const char* user, const char* password, void* userdata) {
  Impl& s = implOf(userdata);
  if (s.authenticated || s.failures >= s.login.attempts) return SSH_AUTH_DENIED;
  if (s.login.password && s.login.password(user, password)) {
    s.authenticated = true;
    s.user = user;
    return SSH_AUTH_SUCCESS;
  }
  ++s.failures;
  return SSH_AUTH_DENIED;
}

ssh_channel onSessionChannel(ssh_session session, void* userdata) {
  Impl& s = implOf(userdata);
  if (!s.authenticated) return nullptr;
  if (s.channel != nullptr) {
    s.refused("a second channel");
    return nullptr;
  }
  s.channel = libssh().ssh_channel_new(session);
  if (s.channel == nullptr) return nullptr;
  libssh().ssh_set_channel_callbacks(s.channel, &s.channelCallbacks);
  return s.channel;
}

int onData(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* userdata) {
  Impl& s = implOf(userdata);
  if (isStderr) return static_cast<int>(length);  // no terminal sends keys there
  size_t room = kMostUnread - std::min(kMostUnread, s.received.size());
  size_t taken = std::min<size_t>(room, length);
  s.received.append(static_cast<const char*>(data), taken);
  return static_cast<int>(taken);
}

void onEof(ssh_session, ssh_channel, void* userdata) {
  implOf(userdata).gone = true;
}

void onClose(ssh_session, ssh_channel, void* userdata) {
  implOf(userdata).gone = true;
}

int onPty(ssh_session, ssh_channel, const char* term, int width, int height, int, int,
          void* userdata) {
  Impl& s = implOf(userdata);
  if (s.pty || s.shell) return -1;
  s.pty = true;
  s.term = plainTerminalType(term);
  takeWindow(s, width, height);
  return 0;
}

int onShell(ssh_session, ssh_channel, void* userdata) {
  Impl& s = implOf(userdata);
  if (s.shell) return -1;
  if (!s.pty) {
    s.refused("a shell without a terminal (ssh -T)");
    return -1;
  }
  s.shell = true;
  return 0;
}

int onWindowChange(ssh_session, ssh_channel, int width, int height, int, int, void* userdata) {
  takeWindow(implOf(userdata), width, height);
  return 0;
}

int onExec(ssh_session, ssh_channel, const char*, void* userdata) {
  implOf(userdata).refused("a command (the board runs none)");
  return -1;
}

int onSubsystem(ssh_session, ssh_channel, const char* name, void* userdata) {
  bool sftp = name != nullptr && std::strcmp(name, "sftp") == 0;
  implOf(userdata).refused(sftp ? "the sftp subsystem" : "a subsystem");
  return -1;
}

int onEnv(ssh_session, ssh_channel, const char* name, const char*, void* userdata) {
  if (name != nullptr && (std::strcmp(name, "TERM") == 0 || std::strcmp(name, "LANG") == 0))
    return 0;
  implOf(userdata).refused("an environment variable");
  return -1;
}

/// Everything the callbacks above do not take: refused with libssh's default answer, the
/// ones a sysop should see logged.
int onOtherMessage(ssh_session, ssh_message message, void* userdata) {
  Impl& s = implOf(userdata);
  int subtype = libssh().ssh_message_subtype(message);
  switch (libssh().ssh_message_type(message)) {
    case SSH_REQUEST_AUTH:
      // Keys, keyboard-interactive and the like: the board knows passwords only.
      if (subtype != SSH_AUTH_METHOD_NONE) ++s.failures;
      break;
    case SSH_REQUEST_CHANNEL_OPEN:
      s.refused(subtype == SSH_CHANNEL_DIRECT_TCPIP      ? "a port forwarding (direct-tcpip)"
                : subtype == SSH_CHANNEL_FORWARDED_TCPIP ? "a forwarded-tcpip channel"
                : subtype == SSH_CHANNEL_X11             ? "an X11 channel"
                : subtype == SSH_CHANNEL_AUTH_AGENT      ? "an agent channel"
                                                         : "a channel of another type");
      break;
    case SSH_REQUEST_CHANNEL:
      if (subtype == SSH_CHANNEL_REQUEST_X11) s.refused("X11 forwarding");
      break;
    case SSH_REQUEST_GLOBAL:
      if (subtype == SSH_GLOBAL_REQUEST_TCPIP_FORWARD)
        s.refused("a port forwarding (tcpip-forward)");
      break;
    default:
      break;
  }
  return 1;  // libssh answers with its default: a refusal (a service request is accepted)
}

void setCallbacks(Impl& s) {
  s.serverCallbacks.userdata = &s;
  s.serverCallbacks.auth_none_function = onAuthNone;
  s.serverCallbacks.auth_password_function = onAuthPassword;
  s.serverCallbacks.channel_open_request_session_function = onSessionChannel;
  ssh_callbacks_init(&s.serverCallbacks);
  s.channelCallbacks.userdata = &s;
  s.channelCallbacks.channel_data_function = onData;
  s.channelCallbacks.channel_eof_function = onEof;
  s.channelCallbacks.channel_close_function = onClose;
  s.channelCallbacks.channel_pty_request_function = onPty;
  s.channelCallbacks.channel_shell_request_function = onShell;
  s.channelCallbacks.channel_pty_window_change_function = onWindowChange;
  s.channelCallbacks.channel_exec_request_function = onExec;
  s.channelCallbacks.channel_subsystem_request_function = onSubsystem;
  s.channelCallbacks.channel_env_request_function = onEnv;
  // No agent callback: libssh answers agent forwarding with success whenever one is set (and
  // tells the board of the request only through it), with failure when there is none.
  ssh_callbacks_init(&s.channelCallbacks);
  libssh().ssh_set_server_callbacks(s.session, &s.serverCallbacks);
  libssh().ssh_set_message_callback(s.session, onOtherMessage, &s);
  libssh().ssh_set_auth_methods(s.session, SSH_AUTH_METHOD_PASSWORD);
}

/// Runs the connection until the caller has a shell; empty, or why not.
std::string waitForShell(Impl& s) {
  Deadline deadline = Clock::now() + s.login.setupTime;
  while (!(s.authenticated && s.shell)) {
    if (s.failures >= s.login.attempts) {
      return std::to_string(s.failures) + " failed authentication attempts";
    }
    if (s.gone) return "the caller went before the session began";
    if (Clock::now() >= deadline) {
      return s.authenticated ? "no shell asked for in time" : "authentication took too long";
    }
    s.pump(pollTimeout(deadline));
  }
  return {};
}

}  // namespace

std::unique_ptr<SshLine> acceptSshCaller(const SshServer& server, int fd, const SshLogin& login,
                                         std::string& why) {
  auto impl = std::make_unique<Impl>();
  impl->login = login;
  impl->session = libssh().ssh_new();
  if (impl->session == nullptr) {
    ::close(fd);
    why = "cannot start an SSH session";
    return nullptr;
  }
  int quiet = SSH_LOG_NOLOG;  // libssh's own log would name users
  libssh().ssh_options_set(impl->session, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
  // No compression, not even delayed to after the login: a caller let in without a password
  // (a board without accounts, the user "new") would have the board inflate what they send.
  if (libssh().ssh_options_set(impl->session, SSH_OPTIONS_COMPRESSION_C_S, "none") != SSH_OK ||
      libssh().ssh_options_set(impl->session, SSH_OPTIONS_COMPRESSION_S_C, "none") != SSH_OK) {
    ::close(fd);
    why = "cannot turn compression off";
    return nullptr;
  }
  if (libssh().ssh_bind_accept_fd(server.impl().bind, impl->session, fd) != SSH_OK) {
    why = std::string("cannot take the connection: ") + libssh().ssh_get_error(server.impl().bind);
    return nullptr;
  }
  long setupSeconds = static_cast<long>(login.setupTime.count());
  libssh().ssh_options_set(impl->session, SSH_OPTIONS_TIMEOUT, &setupSeconds);
  setCallbacks(*impl);
  if (libssh().ssh_handle_key_exchange(impl->session) != SSH_OK) {
    why = std::string("no key exchange: ") + libssh().ssh_get_error(impl->session);
    return nullptr;
  }
  impl->event = libssh().ssh_event_new();
  if (impl->event == nullptr ||
      libssh().ssh_event_add_session(impl->event, impl->session) != SSH_OK) {
    why = "cannot wait on the connection";
    return nullptr;
  }
  why = waitForShell(*impl);
  if (!why.empty()) return nullptr;
  // From here a write that makes no progress for the stall bound is a hangup.
  long stallSeconds =
      std::max<long>(1, std::chrono::duration_cast<std::chrono::seconds>(login.writeStall).count());
  libssh().ssh_options_set(impl->session, SSH_OPTIONS_TIMEOUT, &stallSeconds);
  return std::make_unique<SshLine>(std::move(impl));
}

void turnAwaySshCaller(const SshServer& server, int fd, const std::string& text,
                       std::chrono::seconds within) {
  // An SSH client shows nothing sent before its session (a disconnect message least of all),
  // so the caller is let in to a session that only says why and ends: there is nothing
  // behind it to reach.
  SshLogin anyone;
  anyone.withoutPassword = [](const std::string&) { return true; };
  anyone.password = [](const std::string&, const std::string&) { return true; };
  anyone.setupTime = within;
  anyone.writeStall = within;
  std::string why;
  if (std::unique_ptr<SshLine> line = acceptSshCaller(server, fd, anyone, why)) {
    line->write("\r\n" + text + "\r\n");
    line->close();
  }
}

SshLine::SshLine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SshLine::~SshLine() = default;

ReadStatus SshLine::read(std::string& into, Deadline deadline) {
  Impl& s = *impl_;
  for (;;) {
    if (!s.received.empty()) {
      into += s.received;
      s.received.clear();
      return ReadStatus::Data;
    }
    if (s.gone) return ReadStatus::Closed;
    s.pump(pollTimeout(deadline));
    if (s.received.empty() && !s.gone && Clock::now() >= deadline) return ReadStatus::Timeout;
  }
}

bool SshLine::write(std::string_view bytes) {
  Impl& s = *impl_;
  while (!bytes.empty() && !s.gone) {
    uint32_t part = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 32 * 1024));
    int sent = libssh().ssh_channel_write(s.channel, bytes.data(), part);
    if (sent <= 0) {
      s.gone = true;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return !s.gone;
}

WindowSize SshLine::windowSize() {
  return impl_->window;
}

bool SshLine::hungUp() const {
  return impl_->gone;
}

const std::string& SshLine::terminalType() const {
  return impl_->term;
}

const std::string& SshLine::user() const {
  return impl_->user;
}

void SshLine::close() {
  Impl& s = *impl_;
  if (s.channel != nullptr && !s.gone) {
    libssh().ssh_channel_request_send_exit_status(s.channel, 0);
    libssh().ssh_channel_send_eof(s.channel);
    libssh().ssh_channel_close(s.channel);
  }
  s.gone = true;
}

}  // namespace quorvex
