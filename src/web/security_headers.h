// The headers every web response carries, whatever it answers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex {

/// The Content-Security-Policy for a page served to host (the request's Host header): the
/// page's own files, and its WebSocket on that host (over TLS only wss://). A malformed host
/// is left out.
std::string contentSecurityPolicy(std::string_view host, bool tls = false);

/// Name and value of every security header for a response to a request sent to host; over
/// TLS, Strict-Transport-Security too.
std::vector<std::pair<std::string, std::string>> securityHeaders(std::string_view host,
                                                                 bool tls = false);

}  // namespace quorvex
