// Whether bytes sent to a caller are still getting through, as the kernel counts them.
#pragma once

#include <cstdint>

namespace quorvex {

/// Bytes the far end of TCP socket fd has acknowledged so far; 0 when fd cannot tell.
std::uint64_t bytesAcknowledged(int fd);

}  // namespace quorvex
