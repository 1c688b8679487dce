// The PROXY protocol header a load balancer sends before a relayed connection's own bytes,
// in version 1 (a text line) or version 2 (binary), read as the bytes arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "proxy/proxy_address.h"

namespace quorvex {

enum class ProxyStatus { NeedMore, Done, Invalid };

/// Whose connection it is, by the header.
enum class ProxyOrigin {
  Relayed,      // a caller's: source is the caller, destination the address it called
  Local,        // the balancer's own (a health check): the socket's own addresses hold
  Unspecified,  // relayed without addresses (v1 UNKNOWN, v2 unspecified or UNIX family)
};

struct ProxyReading {
  ProxyStatus status = ProxyStatus::NeedMore;
  ProxyOrigin origin = ProxyOrigin::Local;
  ProxyAddress source;       // Relayed only
  ProxyAddress destination;  // Relayed only
  size_t used = 0;           // Done: the header's length; the bytes after it are the caller's
  std::string reason;        // Invalid: why, never quoting what was received
};

/// A v1 line is at most 107 bytes with its CR LF.
inline constexpr size_t kMaxProxyLineBytes = 107;
/// Any header fits the smallest TCP segment every host must take; a longer one is refused.
inline constexpr size_t kMaxProxyHeaderBytes = 536;

/// Reads the header at the start of received, everything the connection has sent so far.
ProxyReading readProxyHeader(std::string_view received);

/// Collects a connection's first bytes until its header is read; holds at most one header
/// and the bytes of the last feed.
class ProxyHeaderReader {
 public:
  /// Takes the next bytes received; once Done or Invalid no more are taken.
  const ProxyReading& feed(std::string_view bytes);
  /// The connection ended or the time for the header ran out: a header not yet whole is
  /// Invalid.
  const ProxyReading& finish();
  /// The reading so far.
  const ProxyReading& reading() const { return reading_; }
  /// Once Done: the bytes fed after the header, the caller's first data.
  std::string_view rest() const;

 private:
  std::string received_;
  ProxyReading reading_;
};

}  // namespace quorvex
