// libssh opened at run time, by an SSH listener at start-up, rather than linked: a run without
// --listen-ssh maps neither it nor what it needs in turn (Kerberos, zlib, libcrypto).
#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <memory>
#include <string>

#include "runtime/runtime_library.h"

namespace quorvex {

/// The library file the SSH form opens.
inline constexpr const char* kLibsshFile = "libssh.so.4";

// Every libssh function the SSH form calls; the header's declarations give each one's type.
// ssh_callbacks_init is a macro that only sets a struct's size: it needs no entry.
#define QUORVEX_LIBSSH_FUNCTIONS(X)                                                                \
  X(ssh_new)                                                                                       \
  X(ssh_free)                                                                                      \
  X(ssh_disconnect) X(ssh_options_set) X(ssh_get_error) X(ssh_is_connected)                        \
      X(ssh_handle_key_exchange) X(ssh_set_auth_methods) X(ssh_set_server_callbacks)               \
          X(ssh_set_message_callback) X(ssh_message_type) X(ssh_message_subtype) X(ssh_bind_new)   \
              X(ssh_bind_free) X(ssh_bind_options_set) X(ssh_bind_accept_fd) X(ssh_event_new)      \
                  X(ssh_event_free) X(ssh_event_add_session) X(ssh_event_remove_session)           \
                      X(ssh_event_dopoll) X(ssh_channel_new) X(ssh_channel_free)                   \
                          X(ssh_set_channel_callbacks) X(ssh_channel_write) X(ssh_channel_is_eof)  \
                              X(ssh_channel_is_closed) X(ssh_channel_request_send_exit_status)     \
                                  X(ssh_channel_send_eof) X(ssh_channel_close) X(ssh_pki_generate) \
                                      X(ssh_pki_export_privkey_base64)                             \
                                          X(ssh_pki_import_privkey_base64)                         \
                                              X(ssh_pki_export_privkey_to_pubkey) X(ssh_key_free)  \
                                                  X(ssh_get_publickey_hash)                        \
                                                      X(ssh_get_fingerprint_hash)                  \
                                                          X(ssh_clean_pubkey_hash)                 \
                                                              X(ssh_string_free_char)

/// The functions above, found in the library opened at run time.
struct Libssh {
  QUORVEX_LIBSSH_FUNCTIONS(QUORVEX_RUNTIME_MEMBER)
  QUORVEX_RUNTIME_FIND_EACH(QUORVEX_LIBSSH_FUNCTIONS)
};

/// Opens the library file and finds every function; nullptr and why, naming the package,
/// when the library is missing or lacks one.
std::unique_ptr<Libssh> openLibssh(const char* file, std::string& problem);

/// libssh, opened once on first use and kept; nullptr without it, and problem (when given)
/// says why, naming the package.
const Libssh* findLibssh(std::string* problem = nullptr);

/// libssh where an SSH server already exists (openSshServer found it).
inline const Libssh& libssh() {
  return *findLibssh();
}

}  // namespace quorvex
