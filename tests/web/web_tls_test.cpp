// The web port over TLS, as curl sees it: HTTPS with HSTS for a client that trusts the
// certificate, nothing older than TLS 1.2 and no TLS 1.2 suite without ECDHE and AEAD, keys
// that are not the board's alone refused, SIGHUP taking a renewed certificate or keeping the
// old one, the busy answer in TLS, and unfinished handshakes giving way to page loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "listener/listener_fixture.h"
#include "support/loopback.h"
#include "support/test_certificate.h"
#include "support/test_support.h"

namespace quorvex::testing {
namespace {

/// curl's exit status for the page at port, trusting only certificate; the head in head.
int curl(int port, const std::string& certificate, std::string& head,
         std::vector<std::string> extra = {}) {
  // The head goes to standard output and the body to /dev/null, so head holds only status and
  // header lines. With --cacert the test's own certificate is what the server is checked against.
  std::vector<std::string> arguments{"-sS",        "-D", "-",        "-o",       "/dev/null",
                                     "--max-time", "10", "--cacert", certificate};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  arguments.push_back("https://127.0.0.1:" + std::to_string(port) + "/");
  std::string err;
  int status = runProgram("/usr/bin/curl", arguments, head, err);
  // Error text is added to the head, so one string printed on failure shows both.
  head += err;
  return status;
}

struct WebTls : ::testing::Test {
  // Declared before the certificate, which is made inside it: members are built in this order and
  // destroyed in reverse, so the directory outlives its user.
  TempDir dir;
  TestCertificate first{dir, "first"};
  std::vector<std::string> serving(const TestCertificate& with) const {
    // Port 0 lets the system pick a free one; the tests read the real port from the running
    // listener.
    return {"--listen-web", "127.0.0.1:0", "--tls-cert", with.certificate, "--tls-key", with.key};
  }
};

TEST_F(WebTls, HttpsWithHstsAndNothingOlderThanTls12) {
  RunningListener listener(serving(first));
  ASSERT_GT(listener.webPort, 0) << listener.log();
  std::string head;
  ASSERT_EQ(curl(listener.webPort, first.certificate, head), 0) << head;
  EXPECT_NE(head.find("HTTP/1.1 200 OK"), std::string::npos) << head;
  EXPECT_NE(head.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << head;
  EXPECT_NE(head.find("connect-src 'self' wss://" + listener.webHost() + ";"), std::string::npos)
      << head;
  EXPECT_EQ(head.find("ws://"), std::string::npos) << "a page over TLS allows plain WebSockets";
  EXPECT_NE(curl(listener.webPort, first.certificate, head, {"--tls-max", "1.1"}), 0)
      << "TLS 1.1 was taken";
  std::string plain, err;
  EXPECT_NE(
      runProgram("/usr/bin/curl", {"-sS", "--max-time", "10", "http://" + listener.webHost() + "/"},
                 plain, err),
      0)
      << "plain HTTP was answered on the TLS port";
}

// With an RSA certificate as with an ECDSA one, TLS 1.2 keeps to suites with forward secrecy
// and authenticated encryption: static RSA key exchange and CBC with SHA-1 are refused.
TEST_F(WebTls, Tls12OffersOnlyEcdheWithAeadSuites) {
  TestCertificate rsa(dir, "rsa", KeyKind::Rsa);
  RunningListener listener(serving(rsa));
  ASSERT_GT(listener.webPort, 0) << listener.log();
  struct Case {
    const char* suite;
    bool taken;
  };
  for (const Case& c :
       {Case{"AES128-SHA", false}, Case{"AES256-GCM-SHA384", false},
        Case{"ECDHE-RSA-AES128-SHA", false}, Case{"AES128-SHA256", false},
        Case{"ECDHE-RSA-AES128-GCM-SHA256", true}, Case{"ECDHE-RSA-CHACHA20-POLY1305", true}}) {
    std::string out, err;
    int status = runProgram("/usr/bin/openssl",
                            {"s_client", "-connect", listener.webHost(), "-tls1_2", "-cipher",
                             c.suite, "-CAfile", rsa.certificate, "-verify_return_error"},
                            out, err);
    bool spoke = out.find(std::string("Cipher is ") + c.suite) != std::string::npos;
    EXPECT_EQ(status == 0 && spoke, c.taken) << c.suite << "\n" << out << err;
  }
}

// Past an address's share the listener answers 503 itself: on a TLS port in TLS, never in
// plain text a TLS client reads as garbage.
TEST_F(WebTls, TheBusyAnswerIsSpokenInTls) {
  RunningListener listener(serving(first));
  ASSERT_GT(listener.webPort, 0) << listener.log();
  const char* holder = "127.0.5.3";
  // Its share of processes, and as many more waiting their turn as one address may have.
  std::vector<int> held;
  for (int i = 0; i < 20; ++i) held.push_back(connectLoopback(listener.webPort, holder));
  ASSERT_TRUE(listener.nodeCount(4));
  std::string head;
  EXPECT_EQ(curl(listener.webPort, first.certificate, head, {"--interface", holder}), 0) << head;
  EXPECT_NE(head.find("HTTP/1.1 503 Service Unavailable"), std::string::npos) << head;
  EXPECT_NE(head.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << head;
  for (int fd : held) ::close(fd);
}

// An unfinished handshake holds its process only until another connection needs one: a
// thousand of them from a hundred addresses leave another address's page loads served.
TEST_F(WebTls, UnfinishedHandshakesFromAHundredAddressesLeaveOthersServed) {
  RunningListener listener(serving(first));
  ASSERT_GT(listener.webPort, 0) << listener.log();
  // A ClientHello's first bytes, and never the rest.
  const std::string start("\x16\x03\x01\x00\xc8\x01\x00\x00", 8);
  std::vector<int> held;
  for (int address = 1; address <= 100; ++address) {
    const std::string from = "127.0.6." + std::to_string(address);
    for (int i = 0; i < 10; ++i) {
      held.push_back(connectLoopback(listener.webPort, from.c_str()));
      ::send(held.back(), start.data(), start.size(), MSG_NOSIGNAL);
    }
  }
  for (int load = 0; load < 3; ++load) {
    std::string head;
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(curl(listener.webPort, first.certificate, head), 0) << load << "\n" << head;
    auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_NE(head.find("HTTP/1.1 200 OK"), std::string::npos) << load << "\n" << head;
    // Well within the wait for a turn, which ends in a 503; the bench measures the time.
    EXPECT_LT(took, std::chrono::seconds(4)) << load;
  }
  for (int fd : held) ::close(fd);
}

// Over plain HTTP the header must be absent, as browsers are told to ignore it there and the board
// has no HTTPS to send them to.
TEST_F(WebTls, WithoutTlsNoHsts) {
  RunningListener listener({"--listen-web", "127.0.0.1:0"});
  std::string out, err;
  ASSERT_EQ(runProgram("/usr/bin/curl",
                       {"-sS", "-D", "-", "-o", "/dev/null", "--max-time", "10",
                        "http://" + listener.webHost() + "/"},
                       out, err),
            0)
      << err;
  EXPECT_EQ(out.find("Strict-Transport-Security"), std::string::npos) << out;
}

TEST_F(WebTls, AKeyOthersCanReadOrOfAnotherCertificateIsRefused) {
  TestCertificate second(dir, "second");
  struct Case {
    std::string key;
    mode_t mode;
    std::string says;
  };
  // Each named under the option that gave the key.
  for (const Case& c :
       {Case{first.key, 0644,
             "quorvex: --tls-key: " + first.key + " is readable by others (mode 0644)"},
        Case{second.key, 0600, "quorvex: --tls-key: " + second.key + ": "}}) {
    chmod(c.key.c_str(), c.mode);
    std::string out, err;
    EXPECT_EQ(runQuorvex({"--listen-web", "127.0.0.1:0", "--tls-cert", first.certificate,
                          "--tls-key", c.key},
                         out, err),
              1);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  std::string out, err;
  EXPECT_EQ(runQuorvex({"--listen-web", "127.0.0.1:0", "--tls-cert", first.certificate}, out, err),
            2);
  EXPECT_NE(err.find("--tls-cert and --tls-key go together"), std::string::npos) << err;
}

TEST_F(WebTls, SighupTakesARenewedCertificateAndKeepsTheOldOneWhenTheNewIsBroken) {
  // The files the board was told of, replaced in place as an ACME client renews them.
  TestCertificate served(dir, "served");
  TestCertificate renewed(dir, "renewed");
  const std::string firstBytes = readWholeFile(served.certificate);
  RunningListener listener(serving(served));
  std::string head;
  ASSERT_EQ(curl(listener.webPort, served.certificate, head), 0) << head;

  dir.write("served.pem", readWholeFile(renewed.certificate));
  dir.write("served.key", readWholeFile(renewed.key));
  chmod(served.key.c_str(), 0600);
  kill(listener.pid, SIGHUP);
  ASSERT_TRUE(eventually([&] {
    return listener.log().find("tls: certificate " + served.certificate + " reloaded") !=
           std::string::npos;
  })) << listener.log();
  EXPECT_EQ(curl(listener.webPort, renewed.certificate, head), 0) << head;

  dir.write("served.pem", "not a certificate\n");
  kill(listener.pid, SIGHUP);
  ASSERT_TRUE(eventually([&] {
    return listener.log().find("tls: reload failed, the old certificate stays: --tls-cert: " +
                               served.certificate) != std::string::npos;
  })) << listener.log();
  EXPECT_EQ(curl(listener.webPort, renewed.certificate, head), 0) << head;
  EXPECT_NE(firstBytes, readWholeFile(renewed.certificate));
}

}  // namespace
}  // namespace quorvex::testing
