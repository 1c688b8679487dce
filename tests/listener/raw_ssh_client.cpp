/*
 * Speaks just enough of SSH's transport, login and channel layers to send one channel request and
 * read the one answer to it. The constructor connects, then runs exchangeKeys() and logIn();
 * openSession() has to succeed before channelRequest() has a channel number to name. Packets go
 * through sendPacket() and readPacket(), which work in the clear while keys_ is empty and with
 * cipher and MAC once it is set. Both count their packets from the first one on, since the MACs
 * cover those numbers. Calls block, and an answer is matched to its request by order alone, so
 * each answer is read before the next request goes out.
 */
#include "raw_ssh_client.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "support/loopback.h"

namespace quorvex::testing {
namespace {

constexpr char kClientVersion[] = "SSH-2.0-QuorvexTest";
constexpr size_t kMacLength = 32;  // hmac-sha2-256
// Bounds the length field in readPacket(), so a garbled length fails at once instead of making
// readBytes() collect up to 4 GiB.
constexpr size_t kLongestPacket = 256 * 1024;

enum : unsigned char {
  kIgnore = 2,
  kDebug = 4,
  kServiceRequest = 5,
  kServiceAccept = 6,
  kExtInfo = 7,
  kKexInit = 20,
  kNewKeys = 21,
  kEcdhInit = 30,
  kEcdhReply = 31,
  kUserauthRequest = 50,
  kUserauthSuccess = 52,
  kUserauthBanner = 53,
  kGlobalRequest = 80,
  kChannelOpen = 90,
  kChannelOpenConfirmation = 91,
  kChannelWindowAdjust = 93,
  kChannelData = 94,
  kChannelExtendedData = 95,
  kChannelRequest = 98,
  kChannelSuccess = 99,
  kChannelFailure = 100,
};

std::string u32(uint32_t value) {
  return sshNumber(value);
}

/// An unsigned big-endian number as SSH's mpint: no leading zeros, a zero before a high bit.
std::string mpint(std::string bytes) {
  // The bytes 00 00 8f become 8f, then 00 8f, and go out with length 2. Bytes that are all zero
  // give npos and are erased entirely, which leaves the empty string that SSH uses for zero.
  size_t zeros = bytes.find_first_not_of('\0');
  bytes.erase(0, zeros == std::string::npos ? bytes.size() : zeros);
  if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0)
    bytes.insert(0, 1, '\0');
  return sshString(bytes);
}

std::string sha256(const std::string& data) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

std::string hmac(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  return std::string(reinterpret_cast<char*>(digest), length);
}

/// Reads the fields of a payload in turn; a short payload reads as empty fields.
struct Fields {
  const std::string& data;
  size_t at = 0;
  unsigned char byte() { return at < data.size() ? static_cast<unsigned char>(data[at++]) : 0; }
  uint32_t number() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
    return value;
  }
  std::string text() {
    uint32_t length = number();
    // A length larger than what is left is cut by substr, but at still moves on by the full length
    // and may end up past the data. Both readers therefore compare at with the size first; substr
    // would throw on such a start.
    std::string value = at < data.size() ? data.substr(at, length) : std::string();
    at += length;
    return value;
  }
};

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The context keeps the counter between calls, so one context serves a direction for the whole
// connection. Making a new one for each packet would restart the key stream and lose step with the
// server.
Cipher aes128Ctr(const std::string& key, const std::string& iv, bool encrypt) {
  Cipher context(EVP_CIPHER_CTX_new());
  EVP_CipherInit_ex(context.get(), EVP_aes_128_ctr(), nullptr,
                    reinterpret_cast<const unsigned char*>(key.data()),
                    reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0);
  return context;
}

// Counter mode gives as many bytes as it takes and holds none back, so the output needs no spare
// room and a packet may be passed through in two pieces.
std::string cipherThrough(EVP_CIPHER_CTX* context, const std::string& data) {
  std::string out(data.size(), '\0');
  int length = 0;
  EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()),
                   static_cast<int>(data.size()));
  return out;
}

}  // namespace

std::string sshNumber(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string sshString(const std::string& text) {
  return sshNumber(static_cast<uint32_t>(text.size())) + text;
}

// Defined here and not in the header, which keeps OpenSSL out of the header. The destructor must
// stay in this file too, because unique_ptr needs the complete type to delete it.
struct RawSshClient::Keys {
  Cipher out;
  Cipher in;
  std::string outMac;
  std::string inMac;
};

RawSshClient::RawSshClient(int port, const std::string& user) {
  fd_ = connectLoopback(port);
  if (fd_ < 0) {
    why_ = "no connection";
    return;
  }
  timeval bound{10, 0};  // a board that stops answering fails the test instead of hanging it
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  ready_ = exchangeKeys() && logIn(user);
}

RawSshClient::~RawSshClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawSshClient::readBytes(std::string& into, size_t count) {
  // One recv may bring more than was asked for, such as the server's KEXINIT right behind its
  // version line. The surplus waits in buffered_ for the next call. The end of the connection, an
  // error and the receive timeout all return false.
  while (buffered_.size() < count) {
    char chunk[16384];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffered_.append(chunk, static_cast<size_t>(got));
  }
  into = buffered_.substr(0, count);
  buffered_.erase(0, count);
  return true;
}

bool RawSshClient::sendPacket(const std::string& payload) {
  const size_t block = keys_ ? 16 : 8;
  // The four length bytes, the padding byte, the payload and the padding must fill whole blocks,
  // with at least four bytes of padding. A one-byte payload in the clear gives 8 - 6 = 2, raised
  // to 10: 16 bytes in all, with 12 in the length field.
  size_t padding = block - (5 + payload.size()) % block;
  if (padding < 4) padding += block;
  std::string packet = u32(static_cast<uint32_t>(1 + payload.size() + padding)) +
                       static_cast<char>(padding) + payload + std::string(padding, '\0');
  std::string wire = packet;
  // The MAC is taken over the sequence number and the packet before encryption, and is itself sent
  // unencrypted after it.
  if (keys_)
    wire =
        cipherThrough(keys_->out.get(), packet) + hmac(keys_->outMac, u32(sentSequence_) + packet);
  // Counts the packets sent in the clear as well and is not reset when the keys come into use; the
  // server counts the same way, and a difference of one would spoil each later MAC.
  ++sentSequence_;
  return send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(wire.size());
}

std::optional<std::string> RawSshClient::readPacket() {
  for (;;) {
    const size_t block = keys_ ? 16 : 8;
    std::string head;
    // The length field is encrypted too, so one block is read and decrypted first to learn how
    // much more belongs to the packet.
    if (!readBytes(head, block)) return std::nullopt;
    if (keys_) head = cipherThrough(keys_->in.get(), head);
    Fields fields{head};
    uint32_t length = fields.number();
    // The lower bound keeps length + 4 - block from wrapping below zero. With a block of 16, a
    // length of 12 is the smallest allowed and leaves nothing more to read.
    if (length < block - 4 || length > kLongestPacket) return std::nullopt;
    std::string rest;
    if (!readBytes(rest, length + 4 - block)) return std::nullopt;
    if (keys_) rest = cipherThrough(keys_->in.get(), rest);
    std::string packet = head + rest;
    if (keys_) {
      std::string mac;
      if (!readBytes(mac, kMacLength) || mac != hmac(keys_->inMac, u32(readSequence_) + packet)) {
        why_ = "a packet with a wrong MAC";
        return std::nullopt;
      }
    }
    // Stands before the skipping below, because packets that are passed over count in the sequence
    // as well.
    ++readSequence_;
    size_t padding = static_cast<unsigned char>(packet[4]);
    // Keeps the payload's length in the next line from wrapping when the padding claims more than
    // the packet holds.
    if (padding + 1 > length) return std::nullopt;
    std::string payload = packet.substr(5, length - padding - 1);
    // Callers look at the first byte of a payload without checking, so an empty one is not handed
    // out.
    if (payload.empty()) continue;
    switch (static_cast<unsigned char>(payload[0])) {
      case kIgnore:
      case kDebug:
      case kExtInfo:
      case kUserauthBanner:
      case kGlobalRequest:
      case kChannelWindowAdjust:
      case kChannelData:
      case kChannelExtendedData:
        continue;
      default:
        return payload;
    }
  }
}

bool RawSshClient::exchangeKeys() {
  std::string hello = std::string(kClientVersion) + "\r\n";
  send(fd_, hello.data(), hello.size(), MSG_NOSIGNAL);
  // The server's version line (lines before it are allowed and skipped).
  for (;;) {
    std::string line;
    // Reads byte by byte up to the line end, so nothing of the packets behind it is taken. A line
    // is cut at 256 bytes, and what follows is read as another line.
    for (std::string byte; line.size() < 256 && (line.empty() || line.back() != '\n');) {
      if (!readBytes(byte, 1)) {
        why_ = "no version line";
        return false;
      }
      line += byte;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.starts_with("SSH-")) {
      // Kept without its CR LF, the form in which both version lines enter the exchange hash.
      serverVersion_ = line;
      break;
    }
  }
  std::string cookie(16, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(cookie.data()), 16);
  // Each list names a single algorithm, so the server either agrees to exactly this set or the
  // exchange fails. The whole payload is kept, message byte and random cookie included, because
  // the hash covers it.
  std::string clientInit = std::string(1, kKexInit) + cookie + sshString("curve25519-sha256") +
                           sshString("ssh-ed25519") + sshString("aes128-ctr") +
                           sshString("aes128-ctr") + sshString("hmac-sha2-256") +
                           sshString("hmac-sha2-256") + sshString("none") + sshString("none") +
                           sshString("") + sshString("") + std::string(1, '\0') + u32(0);
  if (!sendPacket(clientInit)) return false;
  std::optional<std::string> serverInit = readPacket();
  if (!serverInit || (*serverInit)[0] != kKexInit) {
    why_ = "no KEXINIT";
    return false;
  }
  // The client's ephemeral X25519 key.
  EVP_PKEY* own = nullptr;
  EVP_PKEY_CTX* generate = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
  EVP_PKEY_keygen_init(generate);
  EVP_PKEY_keygen(generate, &own);
  EVP_PKEY_CTX_free(generate);
  std::string ownPublic(32, '\0');
  size_t publicLength = 32;
  EVP_PKEY_get_raw_public_key(own, reinterpret_cast<unsigned char*>(ownPublic.data()),
                              &publicLength);
  if (!sendPacket(std::string(1, kEcdhInit) + sshString(ownPublic))) {
    EVP_PKEY_free(own);
    return false;
  }
  std::optional<std::string> reply = readPacket();
  if (!reply || (*reply)[0] != kEcdhReply) {
    EVP_PKEY_free(own);
    why_ = "no ECDH reply";
    return false;
  }
  // Starts at 1 to step over the message byte. The signature behind the server's public key is
  // left unread.
  Fields fields{*reply, 1};
  std::string hostKey = fields.text();
  std::string serverPublic = fields.text();
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(serverPublic.data()),
      serverPublic.size());
  std::string shared(32, '\0');
  size_t sharedLength = 32;
  EVP_PKEY_CTX* derive = EVP_PKEY_CTX_new(own, nullptr);
  // The peer key is null when the server's public key is not 32 bytes long, as after a short
  // reply; the chain then stops before using it. All three objects are freed before the result is
  // looked at.
  bool derived =
      peer != nullptr && EVP_PKEY_derive_init(derive) == 1 &&
      EVP_PKEY_derive_set_peer(derive, peer) == 1 &&
      EVP_PKEY_derive(derive, reinterpret_cast<unsigned char*>(shared.data()), &sharedLength) == 1;
  EVP_PKEY_CTX_free(derive);
  EVP_PKEY_free(peer);
  EVP_PKEY_free(own);
  if (!derived) {
    why_ = "no shared secret";
    return false;
  }
  std::string secret = mpint(shared);
  // The server hashes the same fields in the same order. Any difference gives the two sides
  // different keys, which shows up as a wrong MAC on the first encrypted packet and not here.
  std::string exchangeHash =
      sha256(sshString(kClientVersion) + sshString(serverVersion_) + sshString(clientInit) +
             sshString(*serverInit) + sshString(hostKey) + sshString(ownPublic) +
             sshString(serverPublic) + secret);
  // Both NEWKEYS messages still travel in the clear, so keys_ may be set only after this one is
  // sent and the server's is read.
  if (!sendPacket(std::string(1, kNewKeys))) return false;
  std::optional<std::string> newKeys = readPacket();
  if (!newKeys || (*newKeys)[0] != kNewKeys) {
    why_ = "no NEWKEYS";
    return false;
  }
  // One digest is 32 bytes: enough for a MAC key as it is, and cut to 16 for a cipher key or a
  // starting counter.
  auto key = [&](char letter) {
    return sha256(secret + exchangeHash + letter + exchangeHash);  // the session id is H
  };
  // A and B are the starting counters, C and D the cipher keys, E and F the MAC keys; the first of
  // each pair is for client to server. Swapping a pair would make both directions unreadable.
  keys_ = std::make_unique<Keys>(
      Keys{aes128Ctr(key('C').substr(0, 16), key('A').substr(0, 16), true),
           aes128Ctr(key('D').substr(0, 16), key('B').substr(0, 16), false), key('E'), key('F')});
  return true;
}

bool RawSshClient::logIn(const std::string& user) {
  if (!sendPacket(std::string(1, kServiceRequest) + sshString("ssh-userauth"))) return false;
  std::optional<std::string> accepted = readPacket();
  if (!accepted || (*accepted)[0] != kServiceAccept) {
    why_ = "no service accept";
    return false;
  }
  // Asks with the method "none", which a board that wants a password answers with a failure,
  // reported below as not let in.
  if (!sendPacket(std::string(1, kUserauthRequest) + sshString(user) + sshString("ssh-connection") +
                  sshString("none"))) {
    return false;
  }
  std::optional<std::string> answer = readPacket();
  if (!answer || (*answer)[0] != kUserauthSuccess) {
    why_ = "not let in without a password";
    return false;
  }
  return true;
}

bool RawSshClient::openSession() {
  // Our channel is number 0, with a window of 1 MiB and packets of up to 32768 bytes. readPacket()
  // drops the data that arrives and gives no window back.
  if (!sendPacket(std::string(1, kChannelOpen) + sshString("session") + u32(0) + u32(1 << 20) +
                  u32(32768))) {
    return false;
  }
  std::optional<std::string> answer = readPacket();
  if (!answer || (*answer)[0] != kChannelOpenConfirmation) return false;
  Fields fields{*answer, 1};
  fields.number();  // our channel
  serverChannel_ = fields.number();
  return true;
}

std::optional<bool> RawSshClient::channelRequest(const std::string& type,
                                                 const std::string& extra) {
  // The byte 1 after the type is want-reply; without it the server would send no answer and
  // readPacket() would wait until its timeout.
  if (!sendPacket(std::string(1, kChannelRequest) + u32(serverChannel_) + sshString(type) +
                  std::string(1, '\1') + extra)) {
    return std::nullopt;
  }
  std::optional<std::string> answer = readPacket();
  if (!answer) return std::nullopt;
  if ((*answer)[0] == kChannelSuccess) return true;
  if ((*answer)[0] == kChannelFailure) return false;
  // Any other message, such as the channel being closed, is no answer to the request, so it is
  // kept apart from a refusal.
  return std::nullopt;
}

}  // namespace quorvex::testing
