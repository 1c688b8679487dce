#include "ssh/ssh_server.h"

#include "ssh/libssh_library.h"
#include "ssh/ssh_host_key.h"
#include "ssh/ssh_server_impl.h"

namespace quorvex {
namespace {

/// What the board calls itself in its first line ("SSH-2.0-Quorvex"): the library's name and
/// version would only tell an attacker which of its faults to try.
constexpr char kSshSoftware[] = "Quorvex";
/// The ciphers offered, strongest first: AEAD ones, then CTR (no CBC). Named here rather than
/// left to the library, whose own list ends in an empty name.
constexpr char kSshCiphers[] =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,"
    "aes256-ctr,aes192-ctr,aes128-ctr";

/// The key's SHA256 fingerprint as OpenSSH shows it ("SHA256:..."), or empty.
std::string fingerprintOf(ssh_key key) {
  ssh_key pub = nullptr;
  if (libssh().ssh_pki_export_privkey_to_pubkey(key, &pub) != SSH_OK) return {};
  unsigned char* hash = nullptr;
  size_t length = 0;
  std::string text;
  if (libssh().ssh_get_publickey_hash(pub, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    if (char* shown = libssh().ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length)) {
      text = shown;
      libssh().ssh_string_free_char(shown);
    }
    libssh().ssh_clean_pubkey_hash(&hash);
  }
  libssh().ssh_key_free(pub);
  return text;
}

}  // namespace

SshServer::SshServer(std::unique_ptr<Impl> impl, std::string fingerprint, bool keyMade)
    : impl_(std::move(impl)), fingerprint_(std::move(fingerprint)), keyMade_(keyMade) {}
SshServer::~SshServer() = default;

std::unique_ptr<SshServer> openSshServer(const std::string& keyPath, std::string& why) {
  if (findLibssh(&why) == nullptr) return nullptr;
  std::optional<HostKeyFile> file = readOrMakeHostKey(keyPath, why);
  if (!file) return nullptr;
  return sshServerFromKey(file->privateKey, keyPath, file->made, why);
}

std::unique_ptr<SshServer> sshServerFromKey(const std::string& keyText, const std::string& keyName,
                                            bool keyMade, std::string& why) {
  if (findLibssh(&why) == nullptr) return nullptr;
  ssh_key key = nullptr;
  if (libssh().ssh_pki_import_privkey_base64(keyText.c_str(), nullptr, nullptr, nullptr, &key) !=
      SSH_OK) {
    why = keyName + " holds no private key libssh can read (a passphrase is not supported)";
    return nullptr;
  }
  auto impl = std::make_unique<SshServer::Impl>();
  impl->bind = libssh().ssh_bind_new();
  int quiet = SSH_LOG_NOLOG;
  bool noConfig = false;  // the system's libssh server settings must not change the board's
  std::string fingerprint = fingerprintOf(key);
  if (impl->bind == nullptr ||
      libssh().ssh_bind_options_set(impl->bind, SSH_BIND_OPTIONS_LOG_VERBOSITY, &quiet) != SSH_OK ||
      libssh().ssh_bind_options_set(impl->bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &noConfig) !=
          SSH_OK ||
      libssh().ssh_bind_options_set(impl->bind, SSH_BIND_OPTIONS_BANNER, kSshSoftware) != SSH_OK ||
      libssh().ssh_bind_options_set(impl->bind, SSH_BIND_OPTIONS_CIPHERS_C_S, kSshCiphers) !=
          SSH_OK ||
      libssh().ssh_bind_options_set(impl->bind, SSH_BIND_OPTIONS_CIPHERS_S_C, kSshCiphers) !=
          SSH_OK ||
      libssh().ssh_bind_options_set(impl->bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    libssh().ssh_key_free(key);
    why = "cannot set up the SSH server with " + keyName;
    return nullptr;
  }
  // The bind owns the key now.
  return std::make_unique<SshServer>(std::move(impl), fingerprint, keyMade);
}

}  // namespace quorvex
