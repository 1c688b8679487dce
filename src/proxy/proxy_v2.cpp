/*
 * Parses the binary form of the header, whose signature readProxyHeader has already matched. Bytes
 * 12 and 13 are judged as soon as they arrive, so a bad header is refused before the rest comes.
 * Bytes 14 and 15 then give the length of what follows the fixed 16 bytes, and the reading stays
 * NeedMore until all of it is there. A LOCAL header or one without usable addresses still ends as
 * Done with its full length used, so the caller's data starts in the right place.
 */
#include <algorithm>

#include "proxy/proxy_formats.h"

namespace quorvex {

namespace {

constexpr size_t kFixedBytes = 16;

enum Command : uint8_t { kLocal = 0x0, kProxy = 0x1 };
enum Family : uint8_t { kUnspecified = 0x0, kInet = 0x1, kInet6 = 0x2, kUnix = 0x3 };
enum Transport : uint8_t { kUnspecifiedTransport = 0x0, kStream = 0x1, kDatagram = 0x2 };

// char may be signed, so without the cast a byte such as 0xa0 could go negative and spoil the
// shifts.
uint8_t byteAt(std::string_view bytes, size_t index) {
  return static_cast<uint8_t>(bytes[index]);
}

/// Source and destination addresses of size bytes each, then the two ports.
void readAddresses(std::string_view block, size_t size, ProxyReading& reading) {
  reading.source.ipv6 = reading.destination.ipv6 = size == 16;
  for (size_t i = 0; i < size; ++i) {
    reading.source.bytes[i] = byteAt(block, i);
    reading.destination.bytes[i] = byteAt(block, size + i);
  }
  // Ports are in network order: 0x0f 0xa0 is 15 * 256 + 160 = 4000.
  reading.source.port =
      static_cast<uint16_t>(byteAt(block, 2 * size) << 8 | byteAt(block, 2 * size + 1));
  reading.destination.port =
      static_cast<uint16_t>(byteAt(block, 2 * size + 2) << 8 | byteAt(block, 2 * size + 3));
}

}  // namespace

ProxyReading readProxyV2(std::string_view received) {
  if (received.size() >= 13) {
    uint8_t versionCommand = byteAt(received, 12);
    if (versionCommand >> 4 != 2) return invalidProxy("v2 PROXY header of another version");
    if ((versionCommand & 0xf) > kProxy) {
      return invalidProxy("v2 PROXY header of an unknown command");
    }
  }
  // A LOCAL header's family is ignored, whatever it holds.
  if (received.size() >= 14 && (byteAt(received, 12) & 0xf) == kProxy) {
    uint8_t familyTransport = byteAt(received, 13);
    if (familyTransport >> 4 > kUnix || (familyTransport & 0xf) > kDatagram) {
      return invalidProxy("v2 PROXY header of an unknown address family or transport");
    }
  }
  if (received.size() < kFixedBytes) return {};
  // A length field of 12, two IPv4 addresses and two ports, gives 16 + 12 = 28.
  size_t length =
      kFixedBytes + (static_cast<size_t>(byteAt(received, 14)) << 8 | byteAt(received, 15));
  if (length > kMaxProxyHeaderBytes) return invalidProxy("v2 PROXY header longer than 536 bytes");
  if (received.size() < length) return {};

  ProxyReading reading;
  reading.status = ProxyStatus::Done;
  reading.used = length;
  uint8_t command = byteAt(received, 12) & 0xf;
  uint8_t family = byteAt(received, 13) >> 4;
  uint8_t transport = byteAt(received, 13) & 0xf;
  // A health check's addresses mean nothing; they are skipped with the rest.
  if (command == kLocal) {
    reading.origin = ProxyOrigin::Local;
    return reading;
  }
  // The UNIX family gets size 0 and so ends as Unspecified.
  size_t addressSize = family == kInet ? 4 : family == kInet6 ? 16 : 0;
  if (addressSize == 0 || transport == kUnspecifiedTransport) {
    reading.origin = ProxyOrigin::Unspecified;
    return reading;
  }
  std::string_view block = received.substr(kFixedBytes, length - kFixedBytes);
  // At least 12 bytes for IPv4 and 36 for IPv6, which keeps the indexes in readAddresses within
  // block.
  if (block.size() < 2 * addressSize + 4) {
    return invalidProxy("v2 PROXY header too short for its addresses");
  }
  // What follows the addresses (TLVs) is not needed here and is skipped.
  readAddresses(block, addressSize, reading);
  reading.origin = ProxyOrigin::Relayed;
  return reading;
}

}  // namespace quorvex
