// The web port's TLS: the certificate and its key, read at start and again on SIGHUP, served
// by the TLS plug-in (tls_plugin.h), which is opened the first time one is read.
#pragma once

#include <memory>
#include <optional>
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

/// The plug-in's file opened for reading (close-on-exec), to hand to processes that open it
/// from that descriptor: run as another user, they may not reach the file by its name. -1
/// when the plug-in was not found.
int openTlsPluginFile();

/// Makes findTlsPlugin open the plug-in from fd, a descriptor openTlsPluginFile gave another
/// process, before any place by name; call before the plug-in is first wanted.
void takeTlsPluginFrom(int fd);

/// The certificate chain and its key as PEM text: what the listener reads from their files
/// and hands to each process that serves the web port, which loads them itself.
struct WebTlsPem {
  std::string certificate;
  std::string key;
};

/// Reads the certificate chain in certificateFile and its key in keyFile (both PEM), checked
/// to load together; none with why when either cannot be read, they do not belong together,
/// or others may read the key.
std::optional<WebTlsPem> readWebTlsFiles(const std::string& certificateFile,
                                         const std::string& keyFile, std::string& why);

/// Settings for the web port from the chain and key in pem (the names are for why); nullptr
/// with why when they cannot be used.
std::shared_ptr<WebTls> loadWebTls(const WebTlsPem& pem, std::string& why,
                                   const std::string& certificateFile = "the certificate",
                                   const std::string& keyFile = "the key");

/// Reads the certificate chain in certificateFile and its key in keyFile (both PEM) into
/// settings for the web port; nullptr with why when either cannot be read, they do not
/// belong together, or others may read the key.
std::shared_ptr<WebTls> loadWebTls(const std::string& certificateFile, const std::string& keyFile,
                                   std::string& why);

}  // namespace quorvex
