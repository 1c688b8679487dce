// The board's SSH host key: its one identity towards every caller's client.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// A host key file as read or made.
struct HostKeyFile {
  std::string privateKey;  // the key in OpenSSH's private key format, as in the file
  bool made = false;       // it did not exist and was made now
};

/// Reads the private key at path, or makes a new Ed25519 key there (mode 0600) when there is
/// none; nullopt with why when it cannot be read or made, or when others may read it.
std::optional<HostKeyFile> readOrMakeHostKey(const std::string& path, std::string& why);

/// Loads libssh and sets a server up once with a key made for it and thrown away, so that
/// libssh and OpenSSL have built their tables before a fork and every process forked after
/// shares them; false with why when libssh cannot be loaded or used.
bool prepareSshLibraries(std::string& why);

}  // namespace quorvex
