// What a node can give away if a fault lets a caller read or reach into it: on a listener
// serving telnet, SSH and the web page over TLS, with a caller of each at the menu, each node's
// memory holds no private key its transport does not use; it holds no listening socket, no
// other caller's connection and no socket or pipe of the listener's (not even one the listener
// was started with); its program lies at an address of its own; and with --user it runs as
// that user. Read from /proc as root reads it.
#include <elf.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "listener_fixture.h"
#include "node_processes.h"
#include "support/ssh_client.h"
#include "support/test_certificate.h"
#include "tls_web_socket.h"

namespace quorvex {
namespace {

using namespace testing;

constexpr char kMenuPrompt[] = "uit: ";

/// A piece of secret to look for, and what to call it in a failure.
struct Secret {
  std::string what;
  std::string bytes;
};

/// The base64 body of a PEM-style file (what lies between its BEGIN and END lines), each line.
std::vector<std::string> bodyLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : splitLines(text)) {
    if (!line.empty() && !line.starts_with("-----")) lines.push_back(line);
  }
  return lines;
}

std::string decodeBase64(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line;
  std::string bytes(joined.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(joined.data()),
                          static_cast<int>(joined.size()));
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

/// The lines of a key file's text that spell out part of secret: each one alone gives away
/// some of the key, where the lines of its public part give nothing away.
std::vector<Secret> textLinesHolding(const std::string& text, const std::string& secret,
                                     const std::string& file) {
  std::vector<std::string> lines = bodyLines(text);
  size_t at = decodeBase64(lines).find(secret);
  std::vector<Secret> found;
  if (at == std::string::npos || secret.empty()) return found;
  // Character c of the body spells out bits of byte c * 3 / 4.
  size_t first = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t fromByte = first * 3 / 4, toByte = (first + lines[i].size()) * 3 / 4;
    if (fromByte < at + secret.size() && at < toByte) {
      found.push_back({"line " + std::to_string(i + 2) + " of " + file + "'s text", lines[i]});
    }
    first += lines[i].size();
  }
  return found;
}

/// A big-endian number's bytes the other way round, as OpenSSL's BIGNUM limbs hold them here.
std::string reversed(std::string bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

/// The board's keys, made by the test: an Ed25519 SSH host key and a TLS certificate with its
/// P-256 key; and the pieces of each that must not be where they are not used.
struct BoardKeys {
  BoardKeys() {
    std::string out, err;
    EXPECT_EQ(runProgram("/usr/bin/ssh-keygen",
                         {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", sshKey}, out, err),
              0)
        << err;
    const std::string sshText = readWholeFile(sshKey);
    sshSecrets.push_back({"the SSH host key's Ed25519 seed", ed25519Seed(sshText)});
    for (Secret& line : textLinesHolding(sshText, sshSecrets[0].bytes, "the SSH host key file")) {
      sshSecrets.push_back(line);
    }
    const std::string tlsText = readWholeFile(tls.key);
    const std::string scalar = ecScalar(tlsText);
    tlsSecrets.push_back({"the TLS key's private scalar (big-endian)", scalar});
    tlsSecrets.push_back(
        {"the TLS key's private scalar (little-endian, as a BIGNUM holds it)", reversed(scalar)});
    for (Secret& line : textLinesHolding(tlsText, scalar, "the TLS key file")) {
      tlsSecrets.push_back(line);
    }
  }

  /// The 32-byte seed an Ed25519 key in OpenSSH's format is made from: in its one private
  /// entry, after the key type and the public key, the seed and the public key again.
  static std::string ed25519Seed(const std::string& text) {
    const std::string blob = decodeBase64(bodyLines(text));
    std::string_view rest = blob;
    auto take = [&](size_t n) {
      std::string part(rest.substr(0, std::min(n, rest.size())));
      rest.remove_prefix(part.size());
      return part;
    };
    auto number = [&] {
      size_t value = 0;
      for (unsigned char c : take(4)) value = value << 8 | c;
      return value;
    };
    auto string = [&] { return take(number()); };
    if (take(15) != std::string("openssh-key-v1\0", 15)) return {};
    if (string() != "none" || string() != "none") return {};  // stored unencrypted
    string();                                                 // no key derivation options
    if (number() != 1) return {};
    string();  // the public key
    // The private entry: two check numbers, "ssh-ed25519", the public key, then the secret
    // (the seed and the public key again) and a comment.
    const std::string entry = string();
    rest = entry;
    take(8);
    if (string() != "ssh-ed25519") return {};
    string();
    std::string secret = string();
    return secret.size() == 64 ? secret.substr(0, 32) : std::string();
  }

  /// The private scalar of a PEM EC key, big-endian, as long as the curve's order.
  static std::string ecScalar(const std::string& text) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    BIGNUM* scalar = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1) return {};
    std::string bytes(32, '\0');
    int n = BN_bn2binpad(scalar, reinterpret_cast<unsigned char*>(bytes.data()), 32);
    BN_clear_free(scalar);
    return n == 32 ? bytes : std::string();
  }

  TempDir dir;
  std::string sshKey = dir.slash() + "ssh_host_ed25519_key";
  TestCertificate tls{dir, "tls"};
  std::vector<Secret> sshSecrets;  // the seed first
  std::vector<Secret> tlsSecrets;  // the scalar both ways first
};

/// A process serving a caller, found by the connection it holds.
struct Node {
  std::string kind;  // "telnet", "ssh", "browser"
  pid_t pid = -1;
  std::set<uint64_t> connection;  // the server's end of the caller's connection
};

/// A listener on telnet, SSH and the web page over TLS, and a caller of each at the menu.
struct ThreeCallers : ::testing::Test {
  /// Starts the listener with more options and calls it on each transport; fails the test
  /// when a caller does not reach the menu.
  void call(std::vector<std::string> more = {}) {
    ASSERT_EQ(geteuid(), 0u) << "reading another process's memory and descriptors needs root";
    ASSERT_TRUE(sshClientAvailable()) << "needs openssh-client and sshpass";
    ASSERT_EQ(keys.sshSecrets[0].bytes.size(), 32u) << "no seed in " << keys.sshKey;
    ASSERT_EQ(keys.tlsSecrets[0].bytes.size(), 32u) << "no scalar in " << keys.tls.key;
    std::vector<std::string> options{"--ansi",         "--listen-ssh", "127.0.0.1:0",
                                     "--ssh-host-key", keys.sshKey,    "--listen-web",
                                     "127.0.0.1:0",    "--tls-cert",   keys.tls.certificate,
                                     "--tls-key",      keys.tls.key};
    options.insert(options.end(), more.begin(), more.end());
    // Started the way a shell or a supervisor may start it, holding a descriptor of theirs:
    // the listener's business, not its nodes'.
    int inherited[2];
    ASSERT_EQ(pipe(inherited), 0);
    listener = std::make_unique<RunningListener>(options);
    close(inherited[0]);
    close(inherited[1]);
    ASSERT_GT(listener->port, 0) << listener->log();
    ASSERT_GT(listener->sshPort, 0) << listener->log();
    ASSERT_GT(listener->webPort, 0) << listener->log();

    telnet = listener->call();
    ASSERT_TRUE(telnet->waitFor(kMenuPrompt)) << telnet->data << listener->log();
    ssh = std::make_unique<SshClient>(listener->sshPort, "guest", std::nullopt);
    ASSERT_TRUE(ssh->waitFor(kMenuPrompt)) << ssh->data << ssh->errors() << listener->log();
    ASSERT_TRUE(browser->open(listener->webPort, listener->webHost(), keys.tls.certificate))
        << listener->log();
    ASSERT_TRUE(browser->waitForTerminal(kMenuPrompt)) << browser->screen() << listener->log();

    for (auto [kind, port] : {std::pair<const char*, int>{"telnet", listener->port},
                              {"ssh", listener->sshPort},
                              {"browser", listener->webPort}}) {
      // Every caller is at the menu, so its connection is established and held by its node.
      std::set<uint64_t> connection;
      std::vector<pid_t> holders;
      eventually([&] {
        connection = connectionsTo(port);
        holders = holdersOf(descendantsOf(listener->pid), connection);
        return connection.size() == 1 && !holders.empty();
      });
      ASSERT_EQ(connection.size(), 1u) << "the " << kind << " caller's connection on port " << port;
      ASSERT_FALSE(holders.empty())
          << "no process below the listener holds the " << kind << " caller's connection";
      for (pid_t pid : holders) nodes.push_back({kind, pid, connection});
    }
  }

  void TearDown() override {
    // The callers hang up, and the listener goes with its process group, whatever the test
    // found; a node of a group of its own ends as its caller hangs up.
    telnet.reset();
    ssh.reset();
    browser.reset();
    if (listener && listener->pid > 0) kill(-listener->pid, SIGKILL);
    listener.reset();
  }

  BoardKeys keys;
  std::unique_ptr<RunningListener> listener;
  std::unique_ptr<TelnetClient> telnet;
  std::unique_ptr<SshClient> ssh;
  std::unique_ptr<TlsTestWebSocket> browser = std::make_unique<TlsTestWebSocket>();
  std::vector<Node> nodes;
};

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string describe(const Node& node) {
  return "the " + node.kind + " node (pid " + std::to_string(node.pid) + ")";
}

TEST_F(ThreeCallers, ANodeHoldsNoKeyItsTransportDoesNotUse) {
  ASSERT_NO_FATAL_FAILURE(call());
  // A search that does not find a key where it is held proves nothing: the listener holds
  // both keys (it loads them), or else the node that uses each must.
  std::vector<MemoryRegion> listenerMemory = readMemory(listener->pid);
  ASSERT_FALSE(listenerMemory.empty())
      << "cannot read the listener's memory (/proc/" << listener->pid << "/mem)";
  auto heldBy = [&](const std::string& kind, const std::vector<const Secret*>& anyOf) {
    std::vector<std::vector<MemoryRegion>> memories{listenerMemory};
    for (const Node& node : nodes) {
      if (node.kind == kind) memories.push_back(readMemory(node.pid));
    }
    for (const std::vector<MemoryRegion>& memory : memories) {
      for (const Secret* secret : anyOf) {
        if (!placesOf(memory, secret->bytes).empty()) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(heldBy("ssh", {&keys.sshSecrets[0]}))
      << "the search finds " << keys.sshSecrets[0].what << " neither in the listener nor in the "
      << "ssh node";
  EXPECT_TRUE(heldBy("browser", {&keys.tlsSecrets[0], &keys.tlsSecrets[1]}))
      << "the search finds the TLS key's private scalar, either way round, neither in the "
         "listener nor in the browser node";
  ASSERT_FALSE(HasFailure());

  for (const Node& node : nodes) {
    std::vector<const Secret*> unused;
    if (node.kind != "ssh") {
      for (const Secret& secret : keys.sshSecrets) unused.push_back(&secret);
    }
    if (node.kind != "browser") {
      for (const Secret& secret : keys.tlsSecrets) unused.push_back(&secret);
    }
    std::vector<MemoryRegion> memory = readMemory(node.pid);
    ASSERT_FALSE(memory.empty()) << "cannot read the memory of " << describe(node);
    for (const Secret* secret : unused) {
      std::vector<std::string> places = placesOf(memory, secret->bytes);
      EXPECT_TRUE(places.empty()) << describe(node) << " holds " << secret->what << " at "
                                  << joined(places);
    }
  }
}

TEST_F(ThreeCallers, ANodeHoldsNoListeningSocketNoOtherCallersConnectionNorTheListenersOwn) {
  ASSERT_NO_FATAL_FAILURE(call());
  const std::set<uint64_t> listening = listeningSockets();
  // The listener's own three ports are found listening, or the search proves nothing.
  std::set<std::string> listenerChannels;  // its sockets and pipes past the standard three
  int listenerListens = 0;
  for (const OpenDescriptor& descriptor : descriptorsOf(listener->pid)) {
    listenerListens += listening.contains(descriptor.socket);
    if (descriptor.fd > 2) listenerChannels.insert(descriptor.target);
  }
  EXPECT_GE(listenerListens, 3) << "the listener's listening sockets are not found as listening";
  for (const Node& node : nodes) {
    std::string held;
    std::vector<std::string> unexpected;
    for (const OpenDescriptor& descriptor : descriptorsOf(node.pid)) {
      held += "\n  " + std::to_string(descriptor.fd) + " -> " + descriptor.target;
      const std::string name = std::to_string(descriptor.fd) + " (" + descriptor.target;
      const bool channel =
          descriptor.target.starts_with("socket:[") || descriptor.target.starts_with("pipe:[");
      if (listening.contains(descriptor.socket)) {
        unexpected.push_back(name + ", a listening socket)");
        continue;
      }
      bool another = false;
      for (const Node& other : nodes) {
        if (other.connection != node.connection && other.connection.contains(descriptor.socket)) {
          unexpected.push_back(name + ", the " + other.kind + " caller's connection)");
          another = true;
        }
      }
      // A socket or pipe the listener holds too reached the node by being left open: what
      // the node is handed is its own end of a channel, never the listener's.
      if (!another && channel && descriptor.fd > 2 &&
          listenerChannels.contains(descriptor.target)) {
        unexpected.push_back(name + ", which the listener holds too)");
      }
    }
    EXPECT_TRUE(unexpected.empty()) << describe(node) << " holds descriptor " << joined(unexpected)
                                    << "; all it holds:" << held;
  }
}

TEST_F(ThreeCallers, TheStarterOfTheSshNodesHoldsNoKeyNoCallerAndNoListeningSocket) {
  ASSERT_NO_FATAL_FAILURE(call());
  std::vector<pid_t> starters;
  for (pid_t pid : descendantsOf(listener->pid)) {
    if (isNodeStarter(pid)) starters.push_back(pid);
  }
  ASSERT_EQ(starters.size(), 1u) << "no starter of the SSH nodes below the listener";
  const pid_t starter = starters[0];
  std::vector<MemoryRegion> memory = readMemory(starter);
  ASSERT_FALSE(memory.empty()) << "cannot read the starter's memory (/proc/" << starter << "/mem)";
  std::vector<const Secret*> secrets;
  for (const Secret& secret : keys.sshSecrets) secrets.push_back(&secret);
  for (const Secret& secret : keys.tlsSecrets) secrets.push_back(&secret);
  for (const Secret* secret : secrets) {
    std::vector<std::string> places = placesOf(memory, secret->bytes);
    EXPECT_TRUE(places.empty()) << "the starter holds " << secret->what << " at " << joined(places);
  }
  const std::set<uint64_t> listening = listeningSockets();
  std::string held;
  for (const OpenDescriptor& descriptor : descriptorsOf(starter)) {
    held += "\n  " + std::to_string(descriptor.fd) + " -> " + descriptor.target;
    EXPECT_FALSE(listening.contains(descriptor.socket))
        << "the starter holds a listening socket at " << descriptor.fd;
    for (const Node& node : nodes) {
      EXPECT_FALSE(node.connection.contains(descriptor.socket))
          << "the starter holds the " << node.kind << " caller's connection at " << descriptor.fd;
    }
  }
  EXPECT_FALSE(HasFailure()) << "all the starter holds:" << held;
}

/// True when the program at path is position-independent, so that each image of it is laid
/// out afresh.
bool positionIndependent(const std::string& path) {
  Elf64_Ehdr elf{};
  std::ifstream in(path, std::ios::binary);
  return in.read(reinterpret_cast<char*>(&elf), sizeof elf) && elf.e_type == ET_DYN;
}

std::string hex(uintptr_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

TEST_F(ThreeCallers, ANodesProgramLiesWhereNeitherTheListenersNorAnotherNodesDoes) {
  ASSERT_NE(readWholeFile("/proc/sys/kernel/randomize_va_space").substr(0, 1), "0")
      << "address space layout randomisation is off (/proc/sys/kernel/randomize_va_space is "
         "0): every image would lie at the same address and this shows nothing";
  ASSERT_TRUE(positionIndependent(QUORVEX_BINARY))
      << QUORVEX_BINARY << " is not position-independent: it lies at one address in every image";
  ASSERT_NO_FATAL_FAILURE(call());
  std::optional<uintptr_t> listenerBase = programBase(listener->pid);
  ASSERT_TRUE(listenerBase) << "no program mapping in /proc/" << listener->pid << "/maps";
  std::vector<std::pair<const Node*, uintptr_t>> bases;
  for (const Node& node : nodes) {
    std::optional<uintptr_t> base = programBase(node.pid);
    ASSERT_TRUE(base) << "no program mapping for " << describe(node);
    EXPECT_NE(*base, *listenerBase) << describe(node) << "'s program lies at " << hex(*base)
                                    << ", as the listener's does: it is a copy of the listener";
    for (const auto& [other, otherBase] : bases) {
      EXPECT_NE(*base, otherBase) << describe(node) << "'s program lies at " << hex(*base)
                                  << ", as that of " << describe(*other) << " does";
    }
    bases.emplace_back(&node, *base);
  }
}

/// The groups name may hold: its own group and those /etc/group gives it.
std::vector<long> groupsOf(const passwd& user) {
  int count = 0;
  getgrouplist(user.pw_name, user.pw_gid, nullptr, &count);
  std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 1)));
  getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count);
  groups.resize(static_cast<size_t>(std::max(count, 0)));
  return {groups.begin(), groups.end()};
}

TEST_F(ThreeCallers, WithUserEveryNodeRunsAsThatUser) {
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "needs the user nobody";
  const passwd user = *nobody;
  const std::vector<long> allowed = groupsOf(user);
  // The user reads the board from a folder open to others: the source tree may not be.
  TempDir board;
  std::filesystem::copy(std::string(QUORVEX_SOURCE_DIR) + "/samples", board.path,
                        std::filesystem::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(call({"--user", "nobody", "--display-dir", board.slash() + "display",
                                "--module", board.slash() + "QUORVEX.EXE"}));
  for (const Node& node : nodes) {
    const std::vector<long> uids = statusValues(node.pid, "Uid:");
    const std::vector<long> gids = statusValues(node.pid, "Gid:");
    const std::vector<long> groups = statusValues(node.pid, "Groups:");
    const std::vector<long> uid(4, static_cast<long>(user.pw_uid));
    const std::vector<long> gid(4, static_cast<long>(user.pw_gid));
    EXPECT_EQ(uids, uid) << describe(node) << ": real, effective, saved and file-system user";
    EXPECT_EQ(gids, gid) << describe(node) << ": real, effective, saved and file-system group";
    for (long group : groups) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), group), allowed.end())
          << describe(node) << " holds group " << group << ", not one of nobody's";
    }
  }
}

}  // namespace
}  // namespace quorvex
