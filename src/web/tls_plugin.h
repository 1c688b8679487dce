// The web port's TLS as a plug-in (quorvex_tls.so) that the program opens only with --tls-cert:
// OpenSSL is mapped by the runs that serve HTTPS and by no other. This header is all that
// crosses between the two: virtual functions and plain values, so the program need not
// export its own symbols to the plug-in.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace quorvex {

/// One browser's TLS, relayed to a plain socket the program serves as it serves any other.
struct TlsSession {
  /// Waits until the relay is done: the program has closed its end (the relay then ends the
  /// TLS and its connection) or the browser has gone.
  virtual ~TlsSession() = default;
};

/// A certificate chain and its key, ready for connections (TLS 1.2 and 1.3 only).
struct TlsServer {
  virtual ~TlsServer() = default;
  /// Takes over connected socket fd: the handshake within handshakeTime, early (bytes read
  /// from fd before) first; then relays between fd and a new socket returned in plain, a
  /// write to fd making no progress for writeStall ending it. nullptr when the handshake
  /// failed or took too long.
  virtual std::unique_ptr<TlsSession> accept(int fd, std::string_view early,
                                             std::chrono::milliseconds handshakeTime,
                                             std::chrono::milliseconds writeStall, int& plain) = 0;
};

/// A certificate chain and its key in PEM, with the names of the files they came from (for
/// what is said of them).
struct TlsPem {
  std::string_view certificate;
  std::string_view key;
  std::string certificateFile;
  std::string keyFile;
};

/// What the plug-in offers.
struct TlsPlugin {
  /// Reads the chain and its key in pem; nullptr with why when either is no PEM of its kind
  /// or they do not belong together.
  virtual std::unique_ptr<TlsServer> load(const TlsPem& pem, std::string& why) = 0;

 protected:
  ~TlsPlugin() = default;
};

/// The plug-in's file, and its one entry point's name.
inline constexpr const char* kTlsPluginFile = "quorvex_tls.so";
inline constexpr const char* kTlsPluginEntry = "quorvex_tls_plugin";
/// The entry point: the plug-in's one TlsPlugin, kept for the run.
using TlsPluginEntry = TlsPlugin* (*)();

}  // namespace quorvex
