// The web port's TLS: the certificate and its key, read at start and again on SIGHUP, served
// by the TLS plug-in (tls_plugin.h), which is opened the first time one is read.
#pragma once

#include <memory>
#include <string>

#include "web/tls_plugin.h"

namespace quorvex {

/// A server's TLS settings, ready for connections (TLS 1.2 and 1.3 only).
struct WebTls {
  std::unique_ptr<TlsServer> server;
};

/// The TLS plug-in, opened once on first use and kept; nullptr without it, and problem (when
/// given) says why: the plug-in not where it is installed, or the OpenSSL it needs missing.
TlsPlugin* findTlsPlugin(std::string* problem = nullptr);

/// Reads the certificate chain in certificateFile and its key in keyFile (both PEM) into
/// settings for the web port; nullptr with why when either cannot be read, they do not
/// belong together, or others may read the key.
std::shared_ptr<WebTls> loadWebTls(const std::string& certificateFile, const std::string& keyFile,
                                   std::string& why);

}  // namespace quorvex
