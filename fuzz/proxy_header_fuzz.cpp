// A balancer's PROXY header, v1 text or v2 binary, fed in reads of random sizes: the reading
// never depends on how the bytes were split, and a header read whole is never longer than
// the bytes or the limit.
#include <string>

#include "fuzz_targets.h"
#include "proxy/proxy_formats.h"
#include "proxy/proxy_header.h"

namespace quorvex::fuzz {
namespace {

bool sameAddress(const ProxyAddress& a, const ProxyAddress& b) {
  return a.ipv6 == b.ipv6 && a.bytes == b.bytes && a.port == b.port;
}

bool sameReading(const ProxyReading& a, const ProxyReading& b) {
  return a.status == b.status && a.origin == b.origin && a.used == b.used &&
         sameAddress(a.source, b.source) && sameAddress(a.destination, b.destination);
}

/// The first byte seeds the split; the rest follows signature.
void fuzzHeader(std::string_view signature, const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return;
  unsigned split = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const std::string received = std::string(signature) + std::string(input);

  const ProxyReading whole = readProxyHeader(received);
  if (whole.status == ProxyStatus::Done) {
    check(whole.used > 0 && whole.used <= received.size(), "a header is within the bytes");
    check(whole.used <= kMaxProxyHeaderBytes, "a header is within the limit");
  }
  if (whole.status == ProxyStatus::Invalid) check(!whole.reason.empty(), "a refusal says why");
  if (whole.status == ProxyStatus::NeedMore) {
    check(received.size() < kMaxProxyHeaderBytes, "no header waits beyond the limit");
  }

  ProxyHeaderReader reader;
  for (size_t at = 0; at < received.size() && reader.reading().status == ProxyStatus::NeedMore;) {
    split = split * 1103515245u + 12345u;
    size_t length = 1 + (split >> 16) % 64;
    reader.feed(std::string_view(received).substr(at, length));
    at += length;
  }
  const ProxyReading& fed = reader.finish();
  if (whole.status == ProxyStatus::NeedMore) {
    check(fed.status == ProxyStatus::Invalid, "a header cut short is refused at the end");
    return;
  }
  check(sameReading(whole, fed), "the reading does not depend on how the bytes arrived");
  if (fed.status == ProxyStatus::Done) {
    check(reader.rest().size() <= received.size() - fed.used, "the caller's bytes follow it");
    check(received.compare(fed.used, reader.rest().size(), reader.rest()) == 0,
          "the caller's first bytes are what followed the header");
  }
}

}  // namespace

void fuzzProxyV1(const uint8_t* data, size_t size) {
  fuzzHeader(kProxyV1Start, data, size);
}

void fuzzProxyV2(const uint8_t* data, size_t size) {
  fuzzHeader(kProxyV2Signature, data, size);
}

}  // namespace quorvex::fuzz
