// What every SSH caller's node shares, made once by the listener: the host key, loaded.
#pragma once

#include <memory>
#include <string>

namespace quorvex {

/// The host key, loaded, as libssh serves it.
class SshServer {
 public:
  struct Impl;  // libssh's server state, kept out of this header
  /// Keeps libssh's state for a loaded host key with that key's fingerprint.
  SshServer(std::unique_ptr<Impl> impl, std::string fingerprint, bool keyMade);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  /// The host key's SHA256 fingerprint as ssh shows it.
  const std::string& fingerprint() const { return fingerprint_; }
  /// True when the key did not exist and was made at this start.
  bool keyMade() const { return keyMade_; }
  /// libssh's state, for the SSH form's own files (ssh_server_impl.h).
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  std::string fingerprint_;
  bool keyMade_;
};

/// The server side for the host key at keyPath (made when missing); nullptr with why.
std::unique_ptr<SshServer> openSshServer(const std::string& keyPath, std::string& why);
/// The server side for the host key keyText (OpenSSH's private key format, as in its file;
/// keyMade: it was made at this start), named keyName in why; nullptr with why.
std::unique_ptr<SshServer> sshServerFromKey(const std::string& keyText, const std::string& keyName,
                                            bool keyMade, std::string& why);

}  // namespace quorvex
