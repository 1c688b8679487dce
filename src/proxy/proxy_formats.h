// The two header formats, each read from the start of a connection's bytes once its
// signature was seen.
#pragma once

#include <string_view>

#include "proxy/proxy_header.h"

namespace quorvex {

inline constexpr std::string_view kProxyV1Start = "PROXY ";
inline constexpr std::string_view kProxyV2Signature{"\r\n\r\n\0\r\nQUIT\n", 12};

/// Reads a v1 text line: "PROXY TCP4|TCP6 source destination sport dport\r\n" or UNKNOWN.
ProxyReading readProxyV1(std::string_view received);

/// Reads a v2 binary header: signature, version and command, family, length, addresses.
ProxyReading readProxyV2(std::string_view received);

/// An Invalid reading for reason.
ProxyReading invalidProxy(std::string reason);

}  // namespace quorvex
