// The sysop's hand on a running board over telnet, through its control socket: who is on
// and where, a message to one caller or to all, a call ended.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "listener_fixture.h"
#include "support/caller_script.h"
#include "support/unprivileged.h"
#include "support/web_client.h"

namespace quorvex {
namespace {

using namespace testing;

/// A board whose second bulletin is longer than a screen, so a caller reading it stops at
/// the More prompt.
struct LongBulletinBoard {
  LongBulletinBoard() {
    dir.write("BLTMENU.ASC", "the menu\r\n");
    dir.write("BLT-1.ASC", "one\r\n");
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += "line " + std::to_string(i) + " of two\r\n";
    dir.write("BLT-2.ASC", lines);
  }
  TempDir dir;
};

constexpr char kMenuPrompt[] = "Q)uit: ";

struct SysopHand : ::testing::Test {
  LongBulletinBoard display;
  TempDir board;  // the board folder: the control socket and the accounts
  RunningListener listener{{"--mono", "--display-dir", display.dir.path, "--board", board.path}};

  /// quorvex with arguments and --board; its exit status, what it printed in out and err.
  int quorvex(std::vector<std::string> arguments, std::string& out, std::string& err) {
    arguments.push_back("--board");
    arguments.push_back(board.path);
    return runQuorvex(arguments, out, err);
  }
  /// --who's rows after its header, as it prints them into a pipe.
  std::vector<std::string> who() {
    std::string out, err;
    EXPECT_EQ(quorvex({"--who"}, out, err), 0) << err;
    std::vector<std::string> rows = splitLines(out);
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) {
      EXPECT_EQ(rows[0], "node\tform\thandle\taddress\tconnected\tidle\twhere");
      rows.erase(rows.begin());
    }
    return rows;
  }
  /// A caller registered as handle, at the menu's prompt.
  std::unique_ptr<TelnetClient> atMenu(const std::string& handle) {
    auto caller = listener.call();
    EXPECT_TRUE(play(*caller, registrationTurns(handle)));
    EXPECT_TRUE(caller->waitFor(kMenuPrompt));
    return caller;
  }
};

/// The fields of a tab-separated row.
std::vector<std::string> fieldsOf(const std::string& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(row.substr(start, tab - start));
  }
  fields.push_back(row.substr(start));
  return fields;
}

TEST_F(SysopHand, WhoShowsEachNodeWhereItsCallerIs) {
  auto menu = atMenu("Pilot");
  auto reader = atMenu("Reader");
  reader->sendKeys("2\r");
  ASSERT_TRUE(reader->waitFor("-- More --"));
  auto newcomer = listener.call();
  ASSERT_TRUE(newcomer->waitFor("Handle"));

  struct Expected {
    const char* handle;
    const char* where;
  } expected[] = {{"Pilot", "menu"}, {"Reader", "reading BLT-2"}, {"-", "login"}};
  std::vector<std::string> rows;
  ASSERT_TRUE(eventually([&] {
    rows = who();
    if (rows.size() != 3) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<std::string> fields = fieldsOf(rows[i]);
      if (fields.size() != 7 || fields[2] != expected[i].handle || fields[6] != expected[i].where)
        return false;
    }
    return true;
  })) << ::testing::PrintToString(rows);
  const long now = static_cast<long>(time(nullptr));
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> fields = fieldsOf(rows[i]);
    EXPECT_EQ(fields[0], std::to_string(i + 1));
    EXPECT_EQ(fields[1], "telnet");
    EXPECT_EQ(fields[3], "127.0.0.1");
    long connected = std::atol(fields[4].c_str());
    EXPECT_LE(connected, now);
    EXPECT_GT(connected, now - 120);
    EXPECT_GE(std::atol(fields[5].c_str()), 0);
    EXPECT_LT(std::atol(fields[5].c_str()), 120);
  }

  // The reader back at the menu, and the newcomer gone: who follows.
  reader->sendKeys("q");
  ASSERT_TRUE(reader->waitFor("to continue"));
  reader->sendKeys("\r");
  ASSERT_TRUE(reader->waitFor(kMenuPrompt));
  newcomer->close();
  EXPECT_TRUE(eventually([&] {
    rows = who();
    return rows.size() == 2 && fieldsOf(rows[1])[6] == "menu";
  })) << ::testing::PrintToString(rows);
}

TEST_F(SysopHand, AMessageComesBetweenTheLinesAndThePromptAndTypedTextAreDrawnAgain) {
  auto typing = atMenu("Pilot");
  auto reading = atMenu("Reader");
  reading->sendKeys("2\r");
  ASSERT_TRUE(reading->waitFor("-- More --"));
  typing->sendKeys("12");
  ASSERT_TRUE(typing->waitFor("12"));

  std::string out, err;
  ASSERT_EQ(quorvex({"--send", "1", "Back in ten minutes."}, out, err), 0) << err;
  EXPECT_EQ(out, "Sent to node 1.\n");
  ASSERT_TRUE(typing->waitFor("\r\nMessage from the sysop: Back in ten minutes.\r\n"));
  ASSERT_TRUE(typing->waitFor(std::string(kMenuPrompt) + "12")) << typing->data;
  // The caller's line goes on where it was: the digits typed before and after make one.
  typing->sendKeys("\r");
  ASSERT_TRUE(typing->waitFor("Bulletin 12 does not exist")) << typing->data;

  ASSERT_EQ(quorvex({"--send", "all", "Going down at six."}, out, err), 0) << err;
  EXPECT_EQ(out, "Sent to 2 nodes.\n");
  for (TelnetClient* caller : {typing.get(), reading.get()}) {
    ASSERT_TRUE(caller->waitFor("Message from the sysop: Going down at six.\r\n")) << caller->data;
  }
  // In the middle of a listing it comes after the page, and the More prompt stands again.
  ASSERT_TRUE(reading->waitFor("-- More --"));
  EXPECT_EQ(reading->data.find("Message from the sysop: Back"), std::string::npos);
  reading->sendKeys("  ");  // two more pages
  EXPECT_TRUE(reading->waitFor("line 60 of two"));

  std::string log = listener.log();
  EXPECT_NE(log.find("node 1 127.0.0.1 sysop: message \"Back in ten minutes.\""), std::string::npos)
      << log;
  EXPECT_NE(log.find("sysop: message to every node (2) \"Going down at six.\""), std::string::npos)
      << log;
}

TEST_F(SysopHand, AHangupEndsTheCallTellingTheCaller) {
  auto menu = atMenu("Pilot");
  auto newcomer = listener.call();
  ASSERT_TRUE(newcomer->waitFor("Handle"));
  std::string out, err;
  // At the menu and at the login alike.
  for (int node : {1, 2}) {
    ASSERT_EQ(quorvex({"--hangup", std::to_string(node)}, out, err), 0) << err;
    EXPECT_EQ(out, "Node " + std::to_string(node) + " is ending its call.\n");
  }
  for (TelnetClient* caller : {menu.get(), newcomer.get()}) {
    EXPECT_TRUE(caller->waitFor("The sysop ended your call.", std::chrono::seconds(3)));
    EXPECT_TRUE(caller->waitForClose(std::chrono::seconds(3)));
  }
  EXPECT_TRUE(listener.nodeCount(0));
  std::string log = listener.log();
  EXPECT_NE(log.find("node 1 127.0.0.1 sysop: hangup"), std::string::npos) << log;
  EXPECT_NE(log.find("disconnect 127.0.0.1 node 1 "), std::string::npos) << log;

  // Nobody on it now.
  EXPECT_EQ(quorvex({"--hangup", "1"}, out, err), 1);
  EXPECT_EQ(err, "quorvex: no caller is on node 1\n");
  EXPECT_EQ(quorvex({"--send", "3", "hello"}, out, err), 1);
  EXPECT_EQ(err, "quorvex: no caller is on node 3\n");
}

TEST_F(SysopHand, OnlyTheBoardsUserReachesTheControlSocket) {
  const std::string socket = board.slash() + "control";
  struct stat status {};
  ASSERT_EQ(stat(socket.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::optional<std::string> why = whyNotUnprivileged();
  ASSERT_FALSE(why) << *why;
  std::string out, err;
  EXPECT_EQ(runQuorvexUnprivileged({"--who", "--board", board.path}, out, err), 1);
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_EQ(out, "");
  // A socket opened to everyone still answers nobody but the board's user.
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  EXPECT_EQ(runQuorvexUnprivileged({"--who", "--board", board.path}, out, err), 1);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("refused a control connection from user id") != std::string::npos;
  }));
}

/// A raw connection to the board's control socket at path; -1 when there is none.
int controlConnection(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/// Everything fd gives until the other end closes it, within 5 seconds.
std::string answerOf(int fd) {
  timeval bound{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  return answer;
}

TEST_F(SysopHand, ClientsThatSayTooMuchNonsenseOrNothingGetAnErrorOrAreDroppedAndHoldNobody) {
  const std::string path = board.slash() + "control";
  struct Case {
    std::string request;
    std::string answer;
  } cases[] = {
      {"who\r\n", "ok\n"},
      {"reboot now\n", "error unknown command: reboot\n"},
      {"hangup\n", "error hangup needs a node number\n"},
      {"hangup 1x\n", "error hangup needs a node number\n"},
      {"send 1\n", "error send needs a node number or all, and a text\n"},
      {"send 1 " + std::string(481, 'x') + "\n", "error the message is longer than 480 bytes\n"},
      {std::string(2000, 'w'), "error the request is longer than 1024 bytes\n"},
  };
  for (const Case& c : cases) {
    int fd = controlConnection(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.request.size()));
    EXPECT_EQ(answerOf(fd), c.answer) << c.request.substr(0, 40);
    close(fd);
  }
  // Silent ones, more than are served at once: callers are served meanwhile, and each is
  // dropped after its deadline.
  std::vector<int> silent;
  for (int i = 0; i < 12; ++i) silent.push_back(controlConnection(path));
  auto caller = atMenu("Pilot");
  for (int fd : silent) {
    ASSERT_GE(fd, 0);
    EXPECT_EQ(answerOf(fd), "");
    close(fd);
  }
  std::string out, err;
  EXPECT_EQ(quorvex({"--who"}, out, err), 0) << err;
}

TEST(SysopHandOverSsh, ACallerStillInTheHandshakeIsSeenAndEndedAtOnce) {
  TempDir board, keys;
  RunningListener listener{{"--board", board.path, "--listen-ssh", "127.0.0.1:0", "--ssh-host-key",
                            keys.slash() + "ssh_host_ed25519_key"}};
  ASSERT_GT(listener.sshPort, 0) << listener.log();
  int silent = connectLoopback(listener.sshPort);
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(listener.nodeCount(1));
  std::string out, err;
  EXPECT_TRUE(eventually([&] {
    runQuorvex({"--who", "--board", board.path}, out, err);
    return out.find("\n1\tssh\t-\t127.0.0.1\t") != std::string::npos && out.ends_with("\tlogin\n");
  })) << out
      << err;
  ASSERT_EQ(runQuorvex({"--hangup", "1", "--board", board.path}, out, err), 0) << err;
  // Nothing to read yet: the node is ended outright, and logged as a hangup.
  EXPECT_TRUE(listener.nodeCount(0, std::chrono::seconds(3)));
  // Past the board's greeting, the connection is closed.
  timeval bound{3, 0};
  setsockopt(silent, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  char buffer[256];
  ssize_t got;
  while ((got = recv(silent, buffer, sizeof buffer, 0)) > 0) {
  }
  EXPECT_EQ(got, 0);
  close(silent);
  EXPECT_TRUE(eventually([&] {
    std::string log = listener.log();
    return log.find("node 1 127.0.0.1 sysop: hangup") != std::string::npos &&
           log.find("disconnect 127.0.0.1 node 1 0s hangup") != std::string::npos;
  })) << listener.log();
}

TEST(SysopHandInABrowser, ABrowserCallerAtTheLoginIsSeenAndCountsAsNotLoggedIn) {
  TempDir board;
  RunningListener listener{
      {"--board", board.path, "--listen-web", "127.0.0.1:0", "--max-unauthenticated", "1"}};
  ASSERT_GT(listener.webPort, 0) << listener.log();
  TestWebSocket first;
  ASSERT_TRUE(first.open(listener.webPort, listener.webHost(), "http://" + listener.webHost()));
  EXPECT_NE(first.receiveTerminalUntil("Handle").find("Handle"), std::string::npos);
  std::string out, err;
  EXPECT_TRUE(eventually([&] {
    runQuorvex({"--who", "--board", board.path}, out, err);
    return out.find("\n1\tbrowser\t-\t127.0.0.1\t") != std::string::npos;
  })) << out
      << err;
  // A second caller not yet logged in is past the share.
  TestWebSocket second;
  ASSERT_TRUE(second.open(listener.webPort, listener.webHost(), "http://" + listener.webHost()));
  EXPECT_NE(second.receiveTerminalUntil("All lines are busy").find("All lines are busy"),
            std::string::npos);
}

TEST(SysopHandWithoutABoard, SaysNoBoardIsRunningAndExitsOne) {
  TempDir board;
  for (std::vector<std::string> command :
       {std::vector<std::string>{"--who"}, {"--hangup", "1"}, {"--send", "all", "hi"}}) {
    command.push_back("--board");
    command.push_back(board.path);
    std::string out, err;
    EXPECT_EQ(runQuorvex(command, out, err), 1) << command[0];
    EXPECT_EQ(err, "quorvex: no board is running in " + board.path + "\n");
    EXPECT_EQ(out, "");
  }
  // Once its board has stopped, the socket is gone with it.
  {
    RunningListener listener{{"--board", board.path}};
    ASSERT_GT(listener.port, 0);
    EXPECT_EQ(listener.stop(SIGTERM), 0);
  }
  std::string out, err;
  EXPECT_EQ(runQuorvex({"--who", "--board", board.path}, out, err), 1);
  EXPECT_EQ(err, "quorvex: no board is running in " + board.path + "\n");
}

}  // namespace
}  // namespace quorvex
