// The web port's TLS: the certificate and its key, read at start and again on SIGHUP.
#pragma once

#include <memory>
#include <string>

namespace quorvex {

/// A server's TLS settings, ready for connections (TLS 1.2 and 1.3 only).
struct WebTls;

/// Reads the certificate chain in certificateFile and its key in keyFile (both PEM) into
/// settings for the web port; nullptr with why when either cannot be read, they do not
/// belong together, or others may read the key.
std::shared_ptr<WebTls> loadWebTls(const std::string& certificateFile, const std::string& keyFile,
                                   std::string& why);

}  // namespace quorvex
