// Callers over SSH, as the command line says.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// Callers over SSH.
struct SshOptions {
  std::optional<std::string> sshListenAddress;  // --listen-ssh [ADDR:]PORT
  std::optional<std::string> sshHostKey;        // --ssh-host-key FILE
};

}  // namespace quorvex
