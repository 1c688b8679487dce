// A download over telnet and over SSH, end to end: the caller's side is a relay of our own
// (telnet-aware for telnet; OpenSSH's client for SSH) between the board and lrzsz's rz,
// which receives the bulletin the menu sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "accounts/account_store.h"
#include "caller/line_caller.h"
#include "listener_fixture.h"
#include "support/caller_script.h"
#include "support/ssh_client.h"
#include "transfer/child_process.h"
#include "transfer/zmodem_send.h"

namespace quorvex {
namespace {

using namespace testing;

/// 64 KiB holding every byte value, with runs of the bytes telnet and ZMODEM treat
/// specially: 255 (IAC), CR, NUL, 26 (Ctrl-Z, where a display file would end) and CAN.
std::string awkwardBulletin() {
  std::string bytes;
  for (int round = 0; bytes.size() < 65536; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    for (char special : {'\xff', '\r', '\0', '\x1a', '\x18'})
      bytes += std::string(round % 9 + 1, special);
    bytes += "\r\n\r\0";
  }
  bytes.resize(65536);
  return bytes;
}

/// What the caller's terminal program does while rz runs: the board's data (framing removed
/// by the client) to rz, and rz's bytes to the board; over telnet with 255 doubled, and CR as
/// CR NUL unless BINARY was agreed.
template <class Client>
struct RelayToRz {
  RelayToRz(Client& client, const std::string& directory, bool binary, bool telnet = true)
      : client(client), binary(binary), telnet(telnet) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    mine = pair[0];
    ChildCommand command;
    command.argv = {findProgram({"rz", "lrz"}, "/usr/bin:/bin").value_or("/usr/bin/rz")};
    command.input = command.output = pair[1];
    command.workingDirectory = directory;
    rz = spawnChild(command).pid;
    close(pair[1]);
  }
  ~RelayToRz() {
    if (rz > 0) {
      kill(rz, SIGKILL);
      waitpid(rz, nullptr, 0);
    }
    close(mine);
  }

  /// Relays until rz ends (true when it exited 0) or the bound passes; with cancelAfter,
  /// rz is told to cancel (SIGTERM) once that many bytes reached it.
  bool run(size_t cancelAfter = SIZE_MAX) {
    size_t sent = client.matched;  // what rz has of client.data
    const size_t began = client.matched;
    size_t toRz = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      client.pump(std::chrono::milliseconds(5));
      if (client.data.size() > sent) {
        std::string_view fresh(client.data.data() + sent, client.data.size() - sent);
        if (::send(mine, fresh.data(), fresh.size(), MSG_NOSIGNAL) > 0) toRz += fresh.size();
        sent = client.data.size();
      }
      if (toRz >= cancelAfter && !cancelled) {
        kill(rz, SIGTERM);
        cancelled = true;
      }
      pollfd readable{mine, POLLIN, 0};
      while (poll(&readable, 1, 0) > 0) {
        char buffer[4096];
        ssize_t got = read(mine, buffer, sizeof buffer);
        if (got <= 0) break;
        client.sendRaw(frame(std::string_view(buffer, static_cast<size_t>(got))));
      }
      int status = 0;
      if (waitpid(rz, &status, WNOHANG) == rz) {
        // rz's last words (its ZFIN, "OO") may have come after the read above.
        char buffer[4096];
        for (ssize_t got; (got = recv(mine, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
          client.sendRaw(frame(std::string_view(buffer, static_cast<size_t>(got))));
        }
        rz = -1;
        // The board's own texts after the transfer may have reached rz too before it was
        // seen to end: look for them from where the transfer began.
        client.matched = began;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
    }
    return false;
  }

  std::string frame(std::string_view bytes) const {
    if (!telnet) return std::string(bytes);
    std::string wire;
    for (char c : bytes) {
      wire += c;
      if (c == '\xff') wire += '\xff';
      if (c == '\r' && !binary) wire += '\0';
    }
    return wire;
  }

  Client& client;
  bool binary;
  bool telnet;
  int mine = -1;
  pid_t rz = -1;
  bool cancelled = false;
};

struct ZmodemDownload : ::testing::Test {
  void SetUp() override {
    if (!findProgram({"rz", "lrz"}, "/usr/bin:/bin") ||
        !findProgram({"sz", "lsz"}, "/usr/bin:/bin")) {
      GTEST_SKIP() << "needs lrzsz";
    }
    board.write("BLTMENU.ANS", "the menu\r\n");
    board.write("BLT-9.ANS", bulletin);
  }
  /// A caller at the download question for bulletin 9.
  std::unique_ptr<TelnetClient> askForBulletin(RunningListener& listener, bool binary) {
    TelnetClientScript script;
    if (!binary) script.refuse = {telnet::kBinary};
    auto caller = listener.call(script);
    EXPECT_TRUE(caller->waitFor("uit: "));
    caller->sendKeys("d\r");
    EXPECT_TRUE(caller->waitFor("download:"));
    caller->sendKeys("9\r");
    EXPECT_TRUE(caller->waitFor("download now; press Ctrl-X five times to cancel."));
    return caller;
  }

  std::string bulletin = awkwardBulletin();
  TempDir board;
  TempDir received;
};

TEST_F(ZmodemDownload, TheReceivedFileIsTheBulletinByteForByte) {
  for (bool binary : {true, false}) {
    RunningListener listener({"--ansi", "--display-dir", board.path});
    TempDir into;
    auto caller = askForBulletin(listener, binary);
    RelayToRz<TelnetClient> rz(*caller, into.path, binary);
    ASSERT_TRUE(rz.run()) << (binary ? "binary" : "without binary");
    EXPECT_TRUE(caller->waitFor("Download complete: 65536 bytes.", std::chrono::seconds(60)))
        << caller->data.substr(caller->matched);
    EXPECT_TRUE(readWholeFile(into.slash() + "BLT-9.ANS") == bulletin)
        << (binary ? "binary" : "without binary") << ": the file differs";
    caller->sendKeys("\r");
    EXPECT_TRUE(caller->waitFor("uit: "));
    EXPECT_TRUE(eventually([&] { return listener.log().find("result sent") != std::string::npos; }))
        << listener.log();
  }
}

TEST_F(ZmodemDownload, ACancelFromTheReceiverGoesBackToThePrompt) {
  RunningListener listener({"--ansi", "--display-dir", board.path});
  auto caller = askForBulletin(listener, true);
  RelayToRz<TelnetClient> rz(*caller, received.path, true);
  EXPECT_FALSE(rz.run(4096));
  ASSERT_TRUE(caller->waitFor("Download cancelled.", std::chrono::seconds(60)))
      << caller->data.substr(caller->matched);
  caller->sendKeys("\r");
  EXPECT_TRUE(caller->waitFor("uit: "));
  caller->sendKeys("q\r");
  EXPECT_TRUE(caller->waitForClose());
}

TEST_F(ZmodemDownload, TheNoticeSaysWhatToDoAndATerminalThatNeverStartsIsToldSo) {
  RunningListener listener({"--ansi", "--display-dir", board.path, "--transfer-idle", "1"});
  auto caller = askForBulletin(listener, true);
  EXPECT_NE(caller->data.find("Sending BLT-9.ANS (65536 bytes) by ZMODEM:\r\nstart your terminal's "
                              "ZMODEM download now; press Ctrl-X five times to cancel."),
            std::string::npos)
      << caller->data;
  ASSERT_TRUE(
      caller->waitFor("Your terminal did not start the ZMODEM download, so nothing was sent."))
      << caller->data.substr(caller->matched);
  caller->sendKeys("\r");
  EXPECT_TRUE(caller->waitFor("uit: "));
  caller->sendKeys("q\r");
  EXPECT_TRUE(caller->waitForClose());
  EXPECT_NE(listener.log().find("result timed out"), std::string::npos) << listener.log();
}

TEST_F(ZmodemDownload, OverSshTheReceivedFileIsTheBulletinByteForByte) {
  ASSERT_TRUE(sshClientAvailable()) << "needs openssh-client and sshpass";
  TempDir keys;
  RunningListener listener({"--ansi", "--display-dir", board.path, "--listen-ssh", "127.0.0.1:0",
                            "--ssh-host-key", keys.slash() + "key"});
  SshClient caller(listener.sshPort, "guest", std::nullopt);
  ASSERT_TRUE(caller.waitFor("uit: ")) << caller.errors();
  caller.sendKeys("d\r");
  ASSERT_TRUE(caller.waitFor("download:"));
  caller.sendKeys("9\r");
  ASSERT_TRUE(caller.waitFor("download now; press Ctrl-X five times to cancel."));
  TempDir into;
  RelayToRz<SshClient> rz(caller, into.path, true, false);
  ASSERT_TRUE(rz.run());
  EXPECT_TRUE(caller.waitFor("Download complete: 65536 bytes.", std::chrono::seconds(60)))
      << caller.data.substr(caller.matched);
  EXPECT_TRUE(readWholeFile(into.slash() + "BLT-9.ANS") == bulletin) << "the file differs";
  caller.sendKeys("\r");
  EXPECT_TRUE(caller.waitFor("uit: "));
}

// The receiver never answers, as a stalled one would not: the relay must still see the board
// going down, cancel, tell the caller and let the visit be recorded.
TEST_F(ZmodemDownload, TheBoardGoingDownMidTransferCancelsItAndRecordsTheVisit) {
  TempDir store;
  const std::string users = store.slash() + "users.db";
  RunningListener listener({"--ansi", "--display-dir", board.path, "--users", users});
  auto caller = listener.call();
  ASSERT_TRUE(play(*caller, registrationTurns("Pilot")));
  ASSERT_TRUE(caller->waitFor("uit: "));
  caller->sendKeys("d\r");
  ASSERT_TRUE(caller->waitFor("download:"));
  caller->sendKeys("9\r");
  ASSERT_TRUE(caller->waitFor("by ZMODEM:"));
  ASSERT_TRUE(caller->waitFor("\x18"));  // sz has begun: its header's ZDLE
  EXPECT_EQ(listener.stop(SIGTERM), 0);
  EXPECT_TRUE(caller->waitFor(kZmodemCancel)) << "no cancel sequence";
  EXPECT_TRUE(caller->waitFor(kGoingDown));
  EXPECT_TRUE(caller->waitForClose());
  std::string log = listener.log();
  EXPECT_NE(log.find("result cancelled (the board is going down"), std::string::npos) << log;
  EXPECT_NE(log.find("s shutdown"), std::string::npos) << log;
  std::string error;
  std::unique_ptr<AccountStore> opened = openAccountStore(users, error);
  ASSERT_TRUE(opened) << error;
  std::optional<Account> pilot = opened->find("Pilot");
  ASSERT_TRUE(pilot);
  EXPECT_EQ(pilot->calls, 1);
  EXPECT_TRUE(pilot->previousCall);
}

}  // namespace
}  // namespace quorvex
