// Inside the TLS plug-in: TLS on a browser's socket, relayed to a plain socket the program
// serves. OpenSSL reads and writes memory buffers here; this code moves the bytes.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <string_view>

namespace quorvex {

/// The handshake on ssl (server side, its buffers unset) over socket net, early first,
/// within handshakeTime; false when it failed or took too long.
bool tlsHandshake(SSL* ssl, int net, std::string_view early,
                  std::chrono::milliseconds handshakeTime);

/// Relays, after the handshake, between net (TLS) and app (plain) until either side is done;
/// then sends TLS's close, shuts both sockets and closes them. A write to net making no
/// progress for writeStall ends it at once.
void relayTls(SSL* ssl, int net, int app, std::chrono::milliseconds writeStall);

}  // namespace quorvex
