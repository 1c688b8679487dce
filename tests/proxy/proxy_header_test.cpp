/*
 * Checks the parsing of the PROXY protocol header that precedes a relayed caller's own bytes, in
 * its text form (v1) and its binary form (v2). Small builders assemble v2 headers byte by byte,
 * and one table of good headers serves both the one-shot readProxyHeader and the incremental
 * ProxyHeaderReader. The reader is fed until it reports Done or Invalid, and finish tells it that
 * the connection has ended. Other tables hold broken headers with the reason expected for each,
 * and beginnings that must be refused before more bytes come. The last test covers how addresses
 * are written as text.
 */
#include "proxy/proxy_header.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace quorvex {
namespace {

// The explicit length keeps the zero byte at index 4 from ending the string: 4 + 1 + 2 + 4 + 1 =
// 12 bytes.
const std::string kSignature("\r\n\r\n\0\r\nQUIT\n", 12);

// Takes ints so that values above 127, such as 0xff, can stand in the list without a narrowing
// error; the cast keeps the low byte.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

/// A v2 header: signature, version/command, family/transport, length, then block.
std::string v2(int versionCommand, int familyTransport, const std::string& block) {
  // The length covers the block alone, high byte first. The 12-byte IPv4 block gives 0, 12; a
  // block of 520 bytes gives 2, 8, and with the 16 bytes before it a header of 536.
  return kSignature + bytes({versionCommand, familyTransport}) +
         bytes({static_cast<int>(block.size() >> 8), static_cast<int>(block.size() & 0xff)}) +
         block;
}

/// 127.0.2.7:56324 to 127.51.100.1:23.
std::string ipv4Block() {
  // Both addresses come first, then both ports, high byte first: 0xdc04 is 220 * 256 + 4 = 56324.
  return bytes({127, 0, 2, 7, 127, 51, 100, 1, 0xdc, 0x04, 0, 23});
}

/// [2001:db8::7]:56324 to [2001:db8::1]:23.
std::string ipv6Block() {
  std::string source = bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
  std::string destination = source;
  // The destination starts as a copy of the source, so only its last byte changes, from 7 to 1.
  destination[15] = 1;
  return source + destination + bytes({0xdc, 0x04, 0, 23});
}

// One valid header and what must be read from it. Source and destination stay empty unless the
// origin is Relayed, as the other origins have no endpoints to compare.
struct Good {
  const char* what;
  std::string header;
  ProxyOrigin origin;
  std::string source = "";
  std::string destination = "";
};

std::vector<Good> goodHeaders() {
  // Two extra fields, each a type byte, a two-byte length and that many bytes of value: three
  // zeros in the first, "node" in the second. They add 13 bytes to the block, so its length
  // becomes 25 and the reader must skip them to find the end.
  std::string tlvs = bytes({0x04, 0, 3, 0, 0, 0}) + bytes({0x05, 0, 4}) + "node";
  return {
      {"v1 TCP4", "PROXY TCP4 127.0.2.7 127.51.100.1 56324 23\r\n", ProxyOrigin::Relayed,
       "127.0.2.7:56324", "127.51.100.1:23"},
      {"v1 TCP4 at its longest", "PROXY TCP4 127.255.255.255 127.255.255.255 65535 65535\r\n",
       ProxyOrigin::Relayed, "127.255.255.255:65535", "127.255.255.255:65535"},
      {"v1 TCP4 with port 0", "PROXY TCP4 127.0.0.0 127.0.0.21 0 23\r\n", ProxyOrigin::Relayed,
       "127.0.0.0:0", "127.0.0.21:23"},
      {"v1 TCP6", "PROXY TCP6 2001:db8::7 2001:DB8:0:0:0:0:0:1 56324 23\r\n", ProxyOrigin::Relayed,
       "[2001:db8::7]:56324", "[2001:db8::1]:23"},
      {"v1 TCP6 at its longest",
       "PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
       "65535 65535\r\n",
       ProxyOrigin::Relayed, "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535",
       "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535"},
      {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", ProxyOrigin::Unspecified},
      {"v1 UNKNOWN at its longest, the rest ignored",
       "PROXY UNKNOWN ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff ffff:ffff:ffff:ffff:ffff:ffff:ffff:"
       "ffff 65535 65535\r\n",
       ProxyOrigin::Unspecified},
      {"v2 TCP over IPv4", v2(0x21, 0x11, ipv4Block()), ProxyOrigin::Relayed, "127.0.2.7:56324",
       "127.51.100.1:23"},
      {"v2 UDP over IPv4", v2(0x21, 0x12, ipv4Block()), ProxyOrigin::Relayed, "127.0.2.7:56324",
       "127.51.100.1:23"},
      {"v2 TCP over IPv6", v2(0x21, 0x21, ipv6Block()), ProxyOrigin::Relayed, "[2001:db8::7]:56324",
       "[2001:db8::1]:23"},
      {"v2 with TLVs after the addresses", v2(0x21, 0x11, ipv4Block() + tlvs), ProxyOrigin::Relayed,
       "127.0.2.7:56324", "127.51.100.1:23"},
      {"v2 LOCAL", v2(0x20, 0x00, ""), ProxyOrigin::Local},
      {"v2 LOCAL with addresses to skip", v2(0x20, 0x11, ipv4Block()), ProxyOrigin::Local},
      {"v2 LOCAL with a family of its own", v2(0x20, 0xff, ""), ProxyOrigin::Local},
      {"v2 PROXY of an unspecified family", v2(0x21, 0x00, ""), ProxyOrigin::Unspecified},
      {"v2 PROXY over UNIX sockets", v2(0x21, 0x31, std::string(216, 'u')),
       ProxyOrigin::Unspecified},
      {"v2 at the largest size", v2(0x21, 0x11, ipv4Block() + std::string(536 - 28, '\0')),
       ProxyOrigin::Relayed, "127.0.2.7:56324", "127.51.100.1:23"},
  };
}

TEST(ReadProxyHeader, ReadsEachFormAndLeavesTheCallersBytes) {
  for (const Good& c : goodHeaders()) {
    SCOPED_TRACE(c.what);
    // Starts with bytes above 127, as a telnet client's negotiation does, to show that what
    // follows the header is not taken for part of it.
    std::string callerData = "\xff\xfb\x18hello";
    ProxyReading reading = readProxyHeader(c.header + callerData);
    ASSERT_EQ(reading.status, ProxyStatus::Done) << reading.reason;
    // The count of used bytes tells where the caller's data begins. For "PROXY UNKNOWN" with CR LF
    // it is 15, although more bytes were passed in.
    EXPECT_EQ(reading.used, c.header.size());
    EXPECT_EQ(reading.origin, c.origin);
    if (c.origin == ProxyOrigin::Relayed) {
      EXPECT_EQ(formatEndpoint(reading.source), c.source);
      EXPECT_EQ(formatEndpoint(reading.destination), c.destination);
    }
  }
}

// Two readers work side by side. The first gets the header one byte per call and must ask for more
// until the last byte; the second gets the same beginning in one piece and is then told that the
// connection ended.
TEST(ProxyHeaderReader, WaitsForEveryByteOfAHeaderAndRefusesOneCutShort) {
  for (const Good& c : goodHeaders()) {
    SCOPED_TRACE(c.what);
    ProxyHeaderReader whole;
    size_t last = c.header.size() - 1;
    // Stops one byte short of the end, so for a 15-byte header the 14 beginnings of 1 to 14 bytes
    // are tried. The empty beginning has a reason of its own and a test of its own.
    for (size_t i = 0; i < last; ++i) {
      ASSERT_EQ(whole.feed(c.header.substr(i, 1)).status, ProxyStatus::NeedMore) << "byte " << i;
      ProxyHeaderReader cut;
      cut.feed(c.header.substr(0, i + 1));
      EXPECT_EQ(cut.finish().status, ProxyStatus::Invalid);
      EXPECT_EQ(cut.reading().reason, "the PROXY protocol header was cut short");
    }
    // The header's last byte arrives together with caller data, as one read from a socket may
    // deliver them. The reader must split the two and keep the surplus in rest.
    EXPECT_EQ(whole.feed(c.header.substr(last) + "first keys").status, ProxyStatus::Done);
    EXPECT_EQ(whole.rest(), "first keys");
    EXPECT_EQ(whole.feed("more").status, ProxyStatus::Done);
    EXPECT_EQ(whole.rest(), "first keys") << "bytes after the header's end are the caller's";
    // Ending the connection after a complete header does not turn the result into an error.
    EXPECT_EQ(whole.finish().status, ProxyStatus::Done);
  }
}

// An empty feed is no error by itself, since bytes may still come. Only finish makes it one, with
// a reason that differs from that of a header cut short.
TEST(ProxyHeaderReader, AConnectionThatSendsNothingHasNoHeader) {
  ProxyHeaderReader reader;
  EXPECT_EQ(reader.feed("").status, ProxyStatus::NeedMore);
  EXPECT_EQ(reader.finish().status, ProxyStatus::Invalid);
  EXPECT_EQ(reader.reading().reason, "no PROXY protocol header before the end");
  EXPECT_EQ(reader.rest(), "");
}

// The size cases sit one byte over their limits. For v2, 16 + 12 + 509 = 537 bytes against 536;
// for v1, 14 + 92 + 2 = 108 against 107, CR LF included.
TEST(ReadProxyHeader, RefusesWhatIsNotAWholeValidHeader) {
  std::string wrongSignature = v2(0x21, 0x11, ipv4Block());
  // Index 7 is the Q of QUIT, so the first seven bytes still match and the comparison has to go on
  // past them.
  wrongSignature[7] = 'q';
  struct {
    const char* what;
    std::string received;
    std::string reason;
  } cases[] = {
      {"a caller typing", "GET / HTTP/1.1\r\n", "no PROXY protocol header"},
      {"telnet negotiation", bytes({0xff, 0xfd, 0x18}), "no PROXY protocol header"},
      {"v1 in small letters", "proxy TCP4 127.0.2.7 127.51.100.1 1 2\r\n",
       "no PROXY protocol header"},
      {"v1 without its space", "PROXYTCP4 127.0.2.7 127.51.100.1 1 2\r\n",
       "no PROXY protocol header"},
      {"v2 with a wrong signature", wrongSignature, "no PROXY protocol header"},
      {"v2 of version 1", v2(0x11, 0x11, ipv4Block()), "v2 PROXY header of another version"},
      {"v2 of an unknown command", v2(0x22, 0x11, ipv4Block()),
       "v2 PROXY header of an unknown command"},
      {"v2 of an unknown family", v2(0x21, 0x41, ipv4Block()),
       "v2 PROXY header of an unknown address family or transport"},
      {"v2 of an unknown transport", v2(0x21, 0x13, ipv4Block()),
       "v2 PROXY header of an unknown address family or transport"},
      {"v2 one byte too long", v2(0x21, 0x11, ipv4Block() + std::string(536 - 27, '\0')),
       "v2 PROXY header longer than 536 bytes"},
      {"v2 announcing 64 KiB", kSignature + bytes({0x21, 0x11, 0xff, 0xff}),
       "v2 PROXY header longer than 536 bytes"},
      {"v2 IPv4 without its ports", v2(0x21, 0x11, ipv4Block().substr(0, 8)),
       "v2 PROXY header too short for its addresses"},
      {"v2 IPv6 with IPv4's block", v2(0x21, 0x21, ipv4Block()),
       "v2 PROXY header too short for its addresses"},
      {"v1 without CR LF within 107 bytes", "PROXY UNKNOWN " + std::string(92, 'x') + "\r\n",
       "v1 PROXY line longer than 107 bytes"},
      {"v1 ended by LF alone", "PROXY TCP4 127.0.2.7 127.51.100.1 1 2\n",
       "v1 PROXY line not ended by CR LF"},
      {"v1 of an unknown protocol", "PROXY UDP4 127.0.2.7 127.51.100.1 1 2\r\n",
       "v1 PROXY line of an unknown protocol"},
      {"v1 with nothing after PROXY", "PROXY \r\n", "v1 PROXY line of an unknown protocol"},
      {"v1 missing a port", "PROXY TCP4 127.0.2.7 127.51.100.1 1\r\n",
       "v1 PROXY line without its four fields"},
      {"v1 with two spaces", "PROXY TCP4 127.0.2.7  127.51.100.1 1 2\r\n",
       "v1 PROXY line without its four fields"},
      {"v1 with a leading zero", "PROXY TCP4 127.0.2.07 127.51.100.1 1 2\r\n",
       "v1 PROXY line with a broken source address"},
      {"v1 with a byte above 255", "PROXY TCP4 127.0.2.256 127.51.100.1 1 2\r\n",
       "v1 PROXY line with a broken source address"},
      {"v1 TCP4 with an IPv6 address", "PROXY TCP4 2001:db8::7 127.51.100.1 1 2\r\n",
       "v1 PROXY line with a broken source address"},
      {"v1 TCP6 with an IPv4 address", "PROXY TCP6 2001:db8::7 127.51.100.1 1 2\r\n",
       "v1 PROXY line with a broken destination address"},
      {"v1 with a port above 65535", "PROXY TCP4 127.0.2.7 127.51.100.1 65536 23\r\n",
       "v1 PROXY line with a broken port"},
      {"v1 with a port's leading zero", "PROXY TCP4 127.0.2.7 127.51.100.1 1 023\r\n",
       "v1 PROXY line with a broken port"},
      {"v1 with a stray CR", "PROXY TCP4 127.0.2.7 127.51.100.1 1 23\r\r\n",
       "v1 PROXY line with a broken port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes added behind each case must not repair it. The IPv4 block without ports lacks 4
    // bytes and "caller data" would supply them, so the refusal has to come from the announced
    // length of 8.
    ProxyReading reading = readProxyHeader(c.received + "caller data");
    EXPECT_EQ(reading.status, ProxyStatus::Invalid);
    EXPECT_EQ(reading.reason, c.reason);
  }
}

// Nothing follows these beginnings, so the reader could answer NeedMore; it must say Invalid
// instead, or a caller who sends no header would be kept waiting. The oversized v2 case announces
// 0x0209 = 521 bytes, which with the 16 before them makes 537. The v1 case has 11 + 96 = 107 bytes
// and no line end, so no room is left for one.
TEST(ReadProxyHeader, RefusesAsSoonAsTheBytesCannotBeAHeader) {
  struct {
    const char* what;
    std::string received;
  } cases[] = {
      {"the first byte of a caller", "G"},
      {"the signature's fifth byte wrong", "\r\n\r\n\x01"},
      {"v2's version byte", kSignature + bytes({0x31})},
      {"v2 oversized before its body arrives", kSignature + bytes({0x21, 0x11, 0x02, 0x09})},
      {"v1 longer than 107 bytes still unended", "PROXY TCP4 " + std::string(96, '1')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readProxyHeader(c.received).status, ProxyStatus::Invalid);
  }
}

// The longest run of zero groups becomes "::", and of two equally long runs the first, as in
// fe80::abcd:0:0:0. An address counts as mapped IPv4 only with both 0xff bytes before the last
// four; with one of them it stays IPv6, and 127, 0, 2, 7 is written 7f00:207.
TEST(FormatAddress, WritesIpv6InItsUsualShortFormAndAMappedIpv4AddressAsIpv4) {
  struct {
    bool ipv6;
    std::initializer_list<int> bytes;
    const char* text;
  } cases[] = {
      {false, {127, 0, 2, 7}, "127.0.2.7"},
      {false, {127, 0, 0, 0}, "127.0.0.0"},
      {true, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {true, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0xab, 0xcd, 0, 0, 0, 0, 0, 0}, "fe80::abcd:0:0:0"},
      {true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 2, 7}, "127.0.2.7"},
      {true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 127, 0, 2, 7}, "::ff:7f00:207"},
  };
  for (const auto& c : cases) {
    ProxyAddress address;
    address.ipv6 = c.ipv6;
    // An IPv4 case fills only the first four bytes of the address.
    std::copy(c.bytes.begin(), c.bytes.end(), address.bytes.begin());
    EXPECT_EQ(formatAddress(address), c.text);
  }
}

}  // namespace
}  // namespace quorvex
