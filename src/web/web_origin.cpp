/*
 * Decides whether a handshake's Origin is accepted: the configured origin is tried first, then the
 * origin's authority is compared with the Host header, both ignoring letter case.
 */
#include "web/web_origin.h"

#include <algorithm>
#include <cctype>

namespace quorvex {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

/// The host[:port] of an http or https origin; empty for anything else ("null", a path, ...).
std::string_view authorityOf(std::string_view origin) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (origin.size() > scheme.size() &&
        equalIgnoringCase(origin.substr(0, scheme.size()), scheme)) {
      std::string_view authority = origin.substr(scheme.size());
      if (authority.find_first_of("/?#@ ") != std::string_view::npos) return {};
      return authority;
    }
  }
  return {};
}

}  // namespace

bool originAllowed(std::string_view origin, std::string_view host, std::string_view configured) {
  if (!configured.empty()) {
    if (configured.back() == '/') configured.remove_suffix(1);
    if (equalIgnoringCase(origin, configured)) return true;
  }
  std::string_view authority = authorityOf(origin);
  // Without the empty check, "null" would match an empty host.
  return !authority.empty() && equalIgnoringCase(authority, host);
}

}  // namespace quorvex
