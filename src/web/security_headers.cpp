#include "web/security_headers.h"

#include <algorithm>
#include <cctype>

namespace quorvex {
namespace {

/// A Host value that can stand in a policy: a name, an IPv4 address or a bracketed IPv6
/// address, with an optional port. Anything else could smuggle in directives.
bool plainHost(std::string_view host) {
  return !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
           c == '[' || c == ']';
  });
}

}  // namespace

std::string contentSecurityPolicy(std::string_view host, bool tls) {
  std::string connect = "connect-src 'self'";
  if (plainHost(host)) {
    // A page served over TLS has no business with a WebSocket in the clear.
    if (!tls) {
      connect += " ws://";
      connect += host;
    }
    connect += " wss://";
    connect += host;
  }
  return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self'; font-src 'self'; " +
         connect + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::vector<std::pair<std::string, std::string>> securityHeaders(std::string_view host, bool tls) {
  std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Security-Policy", contentSecurityPolicy(host, tls)},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
  };
  // Browsers take this only over HTTPS, and then keep to HTTPS for the board for a year.
  if (tls) headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
  return headers;
}

}  // namespace quorvex
