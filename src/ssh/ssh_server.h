// What every SSH caller's node shares, made once by the listener: the host key, loaded.
#pragma once

#include <memory>
#include <string>

namespace quorvex {

struct SshServer {
  struct Impl;  // libssh's server state, kept out of this header
  explicit SshServer(std::unique_ptr<Impl> impl);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  std::unique_ptr<Impl> impl;
  std::string fingerprint;  ///< the host key's SHA256 fingerprint as ssh shows it
  bool keyMade = false;     ///< the key was made at this start
};

/// The server side for the host key at keyPath (made when missing); nullptr with why.
std::unique_ptr<SshServer> openSshServer(const std::string& keyPath, std::string& why);

}  // namespace quorvex
