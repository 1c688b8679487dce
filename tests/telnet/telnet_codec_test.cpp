/*
 * Drives the telnet codec through strings alone: raw client bytes go into decode, which returns
 * the data found among them, while whatever the codec wants to send piles up until takeQueued
 * fetches it. The cases usually call offer first and often empty the queue, so that a later
 * takeQueued shows only the replies to what the test fed in. The builders at the top spell out
 * commands and subnegotiations byte by byte, which lets a case join them, cut them between calls
 * or leave them unfinished. State such as echo, binary, window size and terminal type is then read
 * from the codec's getters.
 */
#include "telnet/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "support/telnet_client.h"

namespace quorvex {
namespace {

using namespace testing::telnet;

// The casts keep the braces legal: unsigned char to char is a narrowing conversion, which list
// initialisation rejects.
std::string command(unsigned char verb, unsigned char option) {
  return {char(kIac), char(verb), char(option)};
}

// Each number goes out as two bytes, high byte first: 1000 columns become 3 and 232, 300 rows
// become 1 and 44.
std::string naws(int columns, int rows) {
  std::string message{char(kIac), char(kSb), char(kNaws)};
  for (int value : {columns >> 8, columns & 0xff, rows >> 8, rows & 0xff}) {
    message.push_back(char(value));
    // A 255 inside a subnegotiation has to be doubled, or the reader would take it for the IAC
    // that starts the closing IAC SE. 255 columns therefore travel as 0, 255, 255.
    if (value == kIac) message.push_back(char(value));
  }
  return message + std::string{char(kIac), char(kSe)};
}

// The 0 after the option marks an answer that carries the type, as opposed to the 1 that requests
// it. Built as a braced list of chars, the string keeps that zero byte as content instead of
// ending there.
std::string terminalTypeIs(const std::string& name) {
  return std::string{char(kIac), char(kSb), char(kTtype), 0} + name +
         std::string{char(kIac), char(kSe)};
}

// What a client that agrees to everything answers to the offers.
std::string agreeToAll() {
  return command(kDo, kEcho) + command(kDo, kSga) + command(kWill, kSga) + command(kDo, kBinary) +
         command(kWill, kBinary) + command(kWill, kNaws) + command(kWill, kTtype);
}

// DONT turns down what the board offered to do itself, WONT what it asked of the client. SGA and
// BINARY are negotiated for each direction separately and so appear with both verbs.
std::string refuseAll() {
  return command(kDont, kEcho) + command(kDont, kSga) + command(kWont, kSga) +
         command(kDont, kBinary) + command(kWont, kBinary) + command(kWont, kNaws) +
         command(kWont, kTtype);
}

TEST(TelnetCodec, OffersEveryOptionItWants) {
  TelnetCodec codec;
  codec.offer();
  std::string offers = codec.takeQueued();
  // Each offer is looked for anywhere in the queue, so the order in which the codec sends them is
  // left free.
  for (auto [verb, option] : kBoardOffers) {
    EXPECT_NE(offers.find(command(verb, option)), std::string::npos)
        << int(verb) << " " << int(option);
  }
  EXPECT_FALSE(codec.settled());
}

TEST(TelnetCodec, ClientAgreeingToEverythingIsSettledWithItsWindowAndType) {
  TelnetCodec codec;
  codec.offer();
  codec.takeQueued();
  // An empty result shows that the answers were all consumed as commands and none leaked out as
  // typed data.
  EXPECT_EQ(codec.decode(agreeToAll()), "");
  EXPECT_TRUE(codec.hostEchoes());
  EXPECT_TRUE(codec.sendsBinary());
  EXPECT_TRUE(codec.receivesBinary());
  EXPECT_FALSE(codec.settled()) << "window and type still to come";
  // Asked for the terminal type once it said it would tell.
  std::string send{char(kIac), char(kSb), char(kTtype), 1, char(kIac), char(kSe)};
  EXPECT_EQ(codec.takeQueued(), send);
  codec.decode(naws(132, 50) + terminalTypeIs("XTERM-256COLOR"));
  EXPECT_TRUE(codec.settled());
  EXPECT_EQ(codec.windowSize().columns, 132);
  EXPECT_EQ(codec.windowSize().rows, 50);
  EXPECT_EQ(codec.terminalType(), "XTERM-256COLOR");
  // A second WILL TTYPE is no reason to ask again.
  codec.decode(command(kWill, kTtype));
  EXPECT_EQ(codec.takeQueued().find(send), std::string::npos);
}

TEST(TelnetCodec, ClientRefusingEverythingStillCarriesData) {
  TelnetCodec codec;
  codec.offer();
  codec.takeQueued();
  EXPECT_EQ(codec.decode(refuseAll() + "hello"), "hello");
  // A WONT for window and type counts as an answer, so nothing is left to wait for; after a WILL
  // the codec would still expect the subnegotiation.
  EXPECT_TRUE(codec.settled());
  EXPECT_FALSE(codec.hostEchoes()) << "the client echoes for itself";
  EXPECT_FALSE(codec.sendsBinary());
  EXPECT_EQ(codec.windowSize().columns, 80);
  EXPECT_EQ(codec.windowSize().rows, 24);
  EXPECT_EQ(codec.terminalType(), "");
  // Doubling 255 does not depend on any agreed option, since a lone one would still start a
  // command at the client.
  EXPECT_EQ(codec.encode("a\xff"), "a\xff\xff");
}

TEST(TelnetCodec, HostEchoesOnlyWhileTheClientAgrees) {
  TelnetCodec codec;
  codec.offer();
  EXPECT_FALSE(codec.hostEchoes()) << "no answer yet: the client still echoes itself";
  codec.decode(command(kDo, kEcho));
  EXPECT_TRUE(codec.hostEchoes());
  // An agreement can be withdrawn later, and the flag has to follow it both ways.
  codec.decode(command(kDont, kEcho));
  EXPECT_FALSE(codec.hostEchoes());
}

TEST(TelnetCodec, DoublesOutgoingIacAndTakesIacIacAsData) {
  TelnetCodec codec;
  codec.offer();
  codec.takeQueued();
  codec.decode(command(kDo, kBinary));
  // The literals are broken after \xff because a hex escape takes in every hex digit that follows,
  // and the "a" would become part of it.
  EXPECT_EQ(codec.encode("\xff"
                         "a\xff\xff"),
            "\xff\xff"
            "a\xff\xff\xff\xff");
  EXPECT_EQ(codec.decode("x\xff\xffy"), "x\xffy");
  // Split between reads.
  EXPECT_EQ(codec.decode("\xff"), "");
  // The first 255 could have started a command, so it was held back; only this second one shows
  // that the pair stands for a single data byte.
  EXPECT_EQ(codec.decode("\xff"), "\xff");
}

// A side of 0 or 1 discards the whole report, not just that side: 132x1 gives 80x24 and loses its
// 132 too. 2x2 is the smallest size here that is kept. 255x255 exercises the doubled bytes and
// 1000x300 the high bytes.
TEST(TelnetCodec, WindowSizeFromNawsFallsBackTo80x24WhenUseless) {
  struct Case {
    int columns, rows, wantColumns, wantRows;
  } cases[] = {
      {100, 40, 100, 40}, {0, 0, 80, 24}, {1, 1, 80, 24},       {0, 50, 80, 24},
      {132, 1, 80, 24},   {2, 2, 2, 2},   {255, 255, 255, 255}, {1000, 300, 1000, 300},
  };
  for (const Case& c : cases) {
    // A fresh codec for each case, so that a size kept from the case before cannot pass for the
    // fallback.
    TelnetCodec codec;
    codec.offer();
    codec.decode(command(kWill, kNaws) + naws(c.columns, c.rows));
    EXPECT_EQ(codec.windowSize().columns, c.wantColumns) << c.columns << "x" << c.rows;
    EXPECT_EQ(codec.windowSize().rows, c.wantRows) << c.columns << "x" << c.rows;
  }
  // A client that promises a window size but never sends one leaves the default in place.
  TelnetCodec none;
  none.offer();
  none.decode(command(kWill, kNaws));
  EXPECT_EQ(none.windowSize().columns, 80);
  EXPECT_EQ(none.windowSize().rows, 24);
}

TEST(TelnetCodec, ReassemblesASubnegotiationSplitOverReads) {
  TelnetCodec codec;
  codec.offer();
  // The 255 rows are sent doubled, so feeding single bytes also cuts between the two halves of
  // that pair, besides cutting through the command and the closing IAC SE.
  std::string wire = command(kWill, kNaws) + "a" + naws(120, 255) + "b";
  std::string data;
  for (char byte : wire) data += codec.decode(std::string(1, byte));
  EXPECT_EQ(data, "ab");
  EXPECT_EQ(codec.windowSize().columns, 120);
  EXPECT_EQ(codec.windowSize().rows, 255);
}

TEST(TelnetCodec, EndlessSubnegotiationIsDroppedUpToItsEnd) {
  TelnetCodec codec;
  codec.offer();
  codec.decode(command(kWill, kTtype));
  std::string start{char(kIac), char(kSb), char(kTtype), 0};
  EXPECT_EQ(codec.decode("before" + start), "before");
  std::string chunk(4096, 'A');
  std::string leaked;
  for (int i = 0; i < 1024; ++i) leaked += codec.decode(chunk);  // 4 MiB, no IAC SE yet
  EXPECT_EQ(leaked, "") << "an overlong subnegotiation must not turn into typed keys";
  // Discarding lasts until the IAC SE, wherever it falls in a chunk, and the data right behind it
  // is delivered again.
  EXPECT_EQ(codec.decode(chunk + std::string{char(kIac), char(kSe)} + "after"), "after");
  // An overlong subnegotiation is thrown away whole instead of being cut to a usable type, and it
  // does not count as a fault that ends the stream.
  EXPECT_EQ(codec.terminalType(), "");
  EXPECT_TRUE(codec.fault().empty());
  // And the next subnegotiation is read as usual.
  codec.decode(terminalTypeIs("ansi"));
  EXPECT_EQ(codec.terminalType(), "ansi");
}

TEST(TelnetCodec, BareCrGoesOutAsCrNulUntilTheClientTakesBinary) {
  TelnetCodec codec;
  codec.offer();
  codec.decode(command(kDont, kBinary));
  codec.takeQueued();
  // Only a CR without LF gets a NUL, and the one at the very end gets it at once instead of
  // waiting for the next call. The length 9 is given because the expected text holds NUL bytes, at
  // which a plain literal would stop.
  EXPECT_EQ(codec.encode("a\rb\r\nc\r"), std::string("a\r\0b\r\nc\r\0", 9));
  codec.decode(command(kDo, kBinary));
  codec.takeQueued();
  EXPECT_EQ(codec.encode("a\rb\r\nc\r"), "a\rb\r\nc\r");
}

TEST(TelnetCodec, CrNulComesInAsCrUnlessTheClientSendsBinary) {
  TelnetCodec codec;
  codec.offer();
  codec.decode(command(kWont, kBinary));
  // Ten bytes become nine: the NUL after the first CR is dropped, CR LF stays as it is, and the
  // NUL after "d" is ordinary data because no CR precedes it.
  EXPECT_EQ(codec.decode(std::string("a\r\0b\r\nc\nd\0", 10)), std::string("a\rb\r\nc\nd\0", 9));
  // The NUL in the next read still belongs to the CR.
  EXPECT_EQ(codec.decode("x\r"), "x\r");
  EXPECT_EQ(codec.decode(std::string("\0y", 2)), "y");
  codec.decode(command(kWill, kBinary));
  // Once the client sends binary, CR NUL is two data bytes and passes unchanged.
  EXPECT_EQ(codec.decode(std::string("a\r\0b", 4)), std::string("a\r\0b", 4));
}

TEST(TelnetCodec, TerminalTypeIsCutAndCleaned) {
  TelnetCodec codec;
  codec.offer();
  codec.decode(command(kWill, kTtype));
  codec.decode(terminalTypeIs("xterm\x1b[2J\x07-256color"));
  // The control bytes ESC and BEL are taken out, while the printable "[2J" between them stays.
  EXPECT_EQ(codec.terminalType(), "xterm[2J-256color");
  codec.decode(terminalTypeIs(std::string(500, 'v')));
  // A later answer replaces the earlier type, and 500 characters are cut to the limit instead of
  // being rejected.
  EXPECT_EQ(codec.terminalType(), std::string(kTerminalTypeLimit, 'v'));
}

TEST(TelnetCodec, InheritedConnectionIsFramedButNotNegotiated) {
  TelnetCodec codec(TelnetMode::Inherited);
  codec.offer();
  EXPECT_EQ(codec.takeQueued(), "");
  // Commands and the window report vanish from the data although this codec never offered
  // anything, and a doubled 255 still becomes one.
  EXPECT_EQ(codec.decode("a" + command(kDo, kEcho) + "b\xff\xff" + naws(100, 30) + "c"),
            "ab\xff"
            "c");
  EXPECT_EQ(codec.takeQueued(), "") << "the board answers for its own connection";
  // In this mode a bare CR goes out without a NUL from the start, with no binary agreement seen;
  // echo and settled are likewise true without any answer.
  EXPECT_EQ(codec.encode("\xff\r"), "\xff\xff\r");
  EXPECT_TRUE(codec.hostEchoes());
  EXPECT_TRUE(codec.settled());
}

TEST(TelnetCodec, CompressedStreamFromTheClientIsAFault) {
  TelnetCodec codec;
  codec.offer();
  std::string compress{char(kIac), char(kSb), char(86), char(kIac), char(kSe)};
  // Even the "ok" in front of the subnegotiation is withheld, because the fault voids the result
  // of the whole call.
  EXPECT_EQ(codec.decode("ok" + compress + "\x78\x9c garbage"), "");
  EXPECT_FALSE(codec.fault().empty());
  // The fault lasts: later input yields nothing, however ordinary it looks.
  EXPECT_EQ(codec.decode("more"), "");
}

}  // namespace
}  // namespace quorvex
