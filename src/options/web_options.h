// Callers in a web browser, as the command line says.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvex {

/// Callers in a web browser.
struct WebOptions {
  std::optional<std::string> webListenAddress;  // --listen-web [ADDR:]PORT
  std::string webOrigin;                        // --web-origin: one more origin allowed to call
  std::vector<std::string> trustedProxies;      // --trusted-proxy: X-Forwarded-For from these
  std::optional<std::string> tlsCertificate;    // --tls-cert FILE: the web port speaks TLS
  std::optional<std::string> tlsKey;            // --tls-key FILE: the certificate's key
};

}  // namespace quorvex
