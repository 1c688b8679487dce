// Downloads by ZMODEM as the stand-in host starts them (menu function 32): only files of the
// display folder go out, whatever their names come to mean meanwhile.
#include "transfer/zmodem_sender.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "host/real_file_system.h"
#include "line/socket_line.h"
#include "support/name_swapper.h"
#include "support/test_support.h"
#include "visit/standin_host.h"
#include "zmodem_receiver.h"

namespace quorvex {
namespace {

using testing::TempDir;

/// One download of path by the caller's terminal into inbox: what the log said of it.
std::string download(const std::string& display, const std::string& path,
                     const std::string& inbox) {
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  SocketLine line(pair[0]);
  LineCaller lineCaller(line, false);
  std::string logged;
  testing::CallerStreams streams("\n");
  RealFileSystem files;
  HostData hostData;
  hostData.displayDirectory = display;
  Trace trace;
  StandinHost host(streams.caller, files, hostData, trace);
  host.log = [&logged](const LogText& text) { logged += text.text() + "\n"; };
  ZmodemSending sending{line, false};
  sending.drain = std::chrono::milliseconds(50);
  host.fileSender = zmodemFileSender(
      {lineCaller, "", [&logged](const LogText& text) { logged += text.text() + "\n"; }, nullptr},
      sending);
  {
    testing::ZmodemReceiver rz(pair[1], inbox);
    EXPECT_GT(rz.rz, 0) << rz.error;
    host.runMenuFunction(kSendFile, "/F=" + path);
    rz.finish();
  }
  close(pair[0]);
  return logged;
}

/// The files that arrived in inbox: name, then their bytes.
std::vector<std::string> arrivals(const std::string& inbox) {
  std::vector<std::string> arrived;
  for (const auto& entry : std::filesystem::directory_iterator(inbox)) {
    arrived.push_back(entry.path().filename().string() + "=" +
                      testing::readWholeFile(entry.path()));
  }
  return arrived;
}

TEST(ZmodemDownload, ALinkInsideGoesUnderItsOwnNameAndALinkOutIsRefusedAndLogged) {
  TempDir display, elsewhere;
  display.write("BLT-1.ASC", "one\n");
  std::string outside = elsewhere.write("USERS.DB", "secret hashes\n");
  ASSERT_EQ(symlink("BLT-1.ASC", (display.slash() + "BLT-8.ASC").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (display.slash() + "BLT-9.ASC").c_str()), 0);
  {
    TempDir inbox;
    std::string logged = download(display.slash(), display.slash() + "BLT-8.ASC", inbox.path);
    EXPECT_EQ(arrivals(inbox.path), std::vector<std::string>{"BLT-8.ASC=one\n"});
    // The log names the file that went out, and its size.
    EXPECT_NE(logged.find("BLT-1.ASC\" bytes 4 result sent"), std::string::npos) << logged;
  }
  {
    TempDir inbox;
    std::string logged = download(display.slash(), display.slash() + "BLT-9.ASC", inbox.path);
    EXPECT_TRUE(arrivals(inbox.path).empty());
    EXPECT_EQ(logged, "download of \"" + display.slash() +
                          "BLT-9.ASC\" refused: it lies outside the display directory, at \"" +
                          outside + "\"\n");
  }
}

// The name is swapped between the check and the open, many times a second: the outside file
// never goes out, and the log never names one file while another went.
TEST(ZmodemDownload, ANameSwappedToALinkOutsideNeverSendsWhatLiesOutside) {
  TempDir display, elsewhere;
  std::string inside = display.write("INSIDE.TXT", "inside\n");
  std::string outside = elsewhere.write("USERS.DB", "secret hashes\n");
  std::string bulletin = display.slash() + "BLT-9.ASC";
  ASSERT_EQ(link(inside.c_str(), bulletin.c_str()), 0);
  testing::NameSwapper swapper(bulletin, inside, outside);
  for (int round = 0; round < 12; ++round) {
    TempDir inbox;
    std::string logged = download(display.slash(), bulletin, inbox.path);
    std::vector<std::string> arrived = arrivals(inbox.path);
    if (arrived.empty()) {
      EXPECT_NE(logged.find("refused: it lies outside the display directory"), std::string::npos)
          << logged;
      continue;
    }
    ASSERT_EQ(arrived, std::vector<std::string>{"BLT-9.ASC=inside\n"}) << "round " << round;
    EXPECT_NE(logged.find("\" bytes 7 result sent"), std::string::npos) << logged;
  }
}

}  // namespace
}  // namespace quorvex
