// Inside the SSH form: libssh's server state behind an SshServer. Only src/ssh includes this.
#pragma once

#include "ssh/libssh_library.h"
#include "ssh/ssh_server.h"

namespace quorvex {

struct SshServer::Impl {
  ~Impl() {
    if (bind != nullptr) libssh().ssh_bind_free(bind);
  }
  ssh_bind bind = nullptr;  // holds the host key; never listens, each node accepts its own socket
};

}  // namespace quorvex
