#include "web/web_tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <cstdio>

#include "web/web_tls_impl.h"

namespace quorvex {
namespace {

/// OpenSSL's own words for its last error, or fallback.
std::string openSslError(const std::string& fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

/// Why keyFile must not be used as the key, or empty.
std::string keyFileProblem(const std::string& keyFile) {
  struct stat info;
  if (stat(keyFile.c_str(), &info) != 0) return "cannot read " + keyFile;
  if (!S_ISREG(info.st_mode)) return keyFile + " is no key file";
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return keyFile + " is readable by others (mode " + mode +
           "): a private key must be the board's alone; chmod 600 it";
  }
  return {};
}

}  // namespace

std::shared_ptr<WebTls> loadWebTls(const std::string& certificateFile, const std::string& keyFile,
                                   std::string& why) {
  why = keyFileProblem(keyFile);
  if (!why.empty()) return nullptr;
  auto tls = std::make_shared<WebTls>();
  SSL_CTX* context = tls->context.native_handle();
  ERR_clear_error();
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // A key with a passphrase must fail, never wait for one at the listener's terminal.
  SSL_CTX_set_default_passwd_cb(context, [](char*, int, int, void*) { return 0; });
  SSL_CTX_set_options(
      context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1) {
    why = certificateFile + ": " + openSslError("no certificate");
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    why = keyFile + ": " + openSslError("no private key");
    return nullptr;
  }
  if (SSL_CTX_check_private_key(context) != 1) {
    why = keyFile + " is not the key of " + certificateFile;
    ERR_clear_error();
    return nullptr;
  }
  return tls;
}

}  // namespace quorvex
