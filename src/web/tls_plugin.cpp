// The TLS plug-in itself: OpenSSL's server context for the certificate, and one relay thread
// per browser. Built as quorvex_tls.so; the program opens it only with --tls-cert.
#include "web/tls_plugin.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "web/tls_relay.h"

namespace quorvex {
namespace {

/// TLS 1.2's suites: forward secrecy (ECDHE) and authenticated encryption (AES-GCM,
/// ChaCha20-Poly1305) only, for ECDSA and RSA certificates alike. TLS 1.3's own suites all
/// have both and stay as OpenSSL has them.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

/// OpenSSL's own words for its last error, or fallback.
std::string openSslError(const std::string& fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

/// A thread that takes no signal: the node's stop signal must reach the thread serving the
/// call, which waits on it, never the relay.
std::thread quietThread(std::function<void()> run) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread(std::move(run));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

/// One browser's relay thread and its TLS state, freed when the relay is over.
class RelaySession final : public TlsSession {
 public:
  /// Starts relaying between net (TLS, after the handshake on ssl) and app (plain).
  RelaySession(SSL* ssl, int net, int app, std::chrono::milliseconds writeStall)
      : ssl_(ssl), relay_(quietThread([=] { relayTls(ssl, net, app, writeStall); })) {}
  /// Waits for the relay, then frees ssl.
  ~RelaySession() override {
    relay_.join();
    SSL_free(ssl_);
  }

 private:
  SSL* ssl_;
  std::thread relay_;
};

/// OpenSSL's server context for one certificate and key.
class OpenSslServer final : public TlsServer {
 public:
  /// Takes over context.
  explicit OpenSslServer(SSL_CTX* context) : context_(context) {}
  ~OpenSslServer() override { SSL_CTX_free(context_); }
  OpenSslServer(const OpenSslServer&) = delete;
  OpenSslServer& operator=(const OpenSslServer&) = delete;

  /// See TlsServer::accept.

  std::unique_ptr<TlsSession> accept(int fd, std::string_view early,
                                     std::chrono::milliseconds handshakeTime,
                                     std::chrono::milliseconds writeStall, int& plain) override {
    SSL* ssl = SSL_new(context_);
    int ends[2];
    if (ssl == nullptr || !tlsHandshake(ssl, fd, early, handshakeTime) ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      SSL_free(ssl);
      ERR_clear_error();
      ::close(fd);
      return nullptr;
    }
    plain = ends[0];
    return std::make_unique<RelaySession>(ssl, fd, ends[1], writeStall);
  }

 private:
  SSL_CTX* context_;
};

/// A memory BIO over text, freed with it.
using TextBio = std::unique_ptr<BIO, decltype(&BIO_free)>;
TextBio textBio(std::string_view text) {
  return TextBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
}

/// A key with a passphrase must fail, never wait for one at the listener's terminal.
int noPassphrase(char*, int, int, void*) {
  return 0;
}

/// Uses the first certificate of chain (PEM) as the context's own, the rest as its chain, as
/// SSL_CTX_use_certificate_chain_file does with a file; false with OpenSSL's error when the
/// chain holds none or a broken one.
bool useChain(SSL_CTX* context, std::string_view chain) {
  TextBio bio = textBio(chain);
  if (!bio) return false;
  X509* own = PEM_read_bio_X509_AUX(bio.get(), nullptr, noPassphrase, nullptr);
  if (own == nullptr) return false;
  bool used = SSL_CTX_use_certificate(context, own) == 1;
  X509_free(own);
  if (!used || SSL_CTX_clear_chain_certs(context) != 1) return false;
  while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr)) {
    if (SSL_CTX_add0_chain_cert(context, next) != 1) {
      X509_free(next);
      return false;
    }
  }
  // The chain's end reads as "no start line"; anything else is a broken certificate.
  unsigned long last = ERR_peek_last_error();
  if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE) {
    ERR_clear_error();
    return true;
  }
  return last == 0;
}

/// Uses the private key in key (PEM); false with OpenSSL's error when it holds none.
bool useKey(SSL_CTX* context, std::string_view key) {
  TextBio bio = textBio(key);
  if (!bio) return false;
  EVP_PKEY* read = PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr);
  if (read == nullptr) return false;
  bool used = SSL_CTX_use_PrivateKey(context, read) == 1;
  EVP_PKEY_free(read);
  return used;
}

/// The plug-in's one entry: certificates loaded into OpenSSL server contexts.
class OpenSslPlugin final : public TlsPlugin {
 public:
  /// See TlsPlugin::load.
  std::unique_ptr<TlsServer> load(const TlsPem& pem, std::string& why) override {
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
      why = openSslError("cannot set up TLS");
      return nullptr;
    }
    auto server = std::make_unique<OpenSslServer>(context);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (SSL_CTX_set_cipher_list(context, kTls12Suites) != 1) {
      why = openSslError("cannot set the TLS 1.2 suites");
      return nullptr;
    }
    SSL_CTX_set_options(
        context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (!useChain(context, pem.certificate)) {
      why = "--tls-cert: " + pem.certificateFile + ": " + openSslError("no certificate");
      return nullptr;
    }
    if (!useKey(context, pem.key)) {
      why = "--tls-key: " + pem.keyFile + ": " + openSslError("no private key");
      return nullptr;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
      why = "--tls-key: " + pem.keyFile + " is not the key of " + pem.certificateFile;
      ERR_clear_error();
      return nullptr;
    }
    return server;
  }
};

}  // namespace
}  // namespace quorvex

extern "C" __attribute__((visibility("default"))) quorvex::TlsPlugin* quorvex_tls_plugin() {
  static quorvex::OpenSslPlugin plugin;
  return &plugin;
}
