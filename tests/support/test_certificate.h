// A certificate of the test's own for the web port over TLS.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvex::testing {

/// Which kind of key a test certificate has.
enum class KeyKind { Ecdsa, Rsa };

/// A self-signed certificate for 127.0.0.1 and its key (mode 0600), made by openssl.
struct TestCertificate {
  TestCertificate(const TempDir& dir, const std::string& name, KeyKind kind = KeyKind::Ecdsa)
      : certificate(dir.slash() + name + ".pem"), key(dir.slash() + name + ".key") {
    std::vector<std::string> arguments{"req", "-x509", "-newkey"};
    if (kind == KeyKind::Rsa) {
      arguments.push_back("rsa:2048");
    } else {
      arguments.insert(arguments.end(), {"ec", "-pkeyopt", "ec_paramgen_curve:P-256"});
    }
    arguments.insert(arguments.end(),
                     {"-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj",
                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    std::string out, err;
    EXPECT_EQ(runProgram("/usr/bin/openssl", arguments, out, err), 0) << err;
    chmod(key.c_str(), 0600);
  }
  std::string certificate;
  std::string key;
};

}  // namespace quorvex::testing
