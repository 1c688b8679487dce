// One turn of the listener's loop: each descriptor at its place, woken by the soonest of
// its deadlines.
#include "listener/watch_list.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "listener/control_client.h"
#include "listener/listener_state.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using std::chrono::seconds;

/// A port of the tests' own: its listening socket a number never opened, and descriptors and
/// a deadline of its own to watch.
class OwnPort final : public ListeningPort {
 public:
  OwnPort(int socket, HeaderRead header, std::vector<int> own = {},
          std::optional<Deadline> deadline = std::nullopt)
      : ListeningPort(PortRow{"--own", "own", std::nullopt, header, true, false, NodeForm::None}),
        own_(std::move(own)),
        deadline_(deadline) {
    listenOn(socket);
  }
  pid_t startNode(Listener&, int, int, const std::string&, std::string_view) override { return -1; }
  void watch(WatchList& watch) const override {
    for (int fd : own_) watch.fds.push_back({fd, POLLIN, 0});
    if (deadline_) watch.wakeAt = std::min(watch.wakeAt, *deadline_);
  }

 private:
  std::vector<int> own_;
  std::optional<Deadline> deadline_;
};

/// A connected pair of sockets, closed at the end.
struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) close(fd);
  }
};

/// A client's connection to the unix socket at path; -1 when it cannot connect.
int connectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/// Two ports of the tests' own, as a listener's table.
struct TwoPorts {
  std::unique_ptr<OwnPort> first, second;
  std::vector<std::unique_ptr<ListeningPort>> table() {
    std::vector<std::unique_ptr<ListeningPort>> ports;
    ports.push_back(std::move(first));
    ports.push_back(std::move(second));
    return ports;
  }
};

TEST(WatchList, FixedPlacesThenAListeningSocketPerPortThenThePortsOwnThenHeaders) {
  ListenerSettings settings;
  TwoPorts ports{std::make_unique<OwnPort>(14, HeaderRead::Whole, std::vector<int>{20}),
                 std::make_unique<OwnPort>(15, HeaderRead::Peeked, std::vector<int>{21, 22})};
  ListeningPort& whole = *ports.first;
  ListeningPort& peeking = *ports.second;
  Listener listener(settings, {}, ports.table());
  SocketPair wholeHeader, peekedHeader;
  listener.awaitHeader(wholeHeader.fds[0], "127.0.0.1", whole);
  listener.awaitHeader(peekedHeader.fds[0], "127.0.0.1", peeking);

  WatchList watch = listener.watchList();
  ASSERT_EQ(watch.fds.size(), kFixedSlots + 2 + 3 + 2);
  for (size_t slot = 0; slot < kFixedSlots; ++slot) EXPECT_EQ(watch.fds[slot].fd, -1);  // none open
  EXPECT_EQ(watch.fds[kFixedSlots].fd, 14);
  EXPECT_EQ(watch.fds[kFixedSlots + 1].fd, 15);
  const int rest[] = {20, 21, 22, wholeHeader.fds[0], peekedHeader.fds[0]};
  for (size_t i = 0; i < std::size(rest); ++i)
    EXPECT_EQ(watch.fds[kFixedSlots + 2 + i].fd, rest[i]);

  watch.fds[kFixedSlots + 1].revents = POLLIN;
  watch.fds[kFixedSlots + 3].revents = POLLIN;
  watch.fds[kSignalSlot].revents = POLLIN;
  EXPECT_TRUE(watch.portReady(1));
  EXPECT_FALSE(watch.portReady(0));
  EXPECT_TRUE(watch.ready(kSignalSlot));
  EXPECT_EQ(watch.readable(), std::vector<int>{21});  // neither a fixed place nor a port

  // A header peeked at in part is not watched until its next look, a moment later.
  ASSERT_EQ(write(peekedHeader.fds[1], "PROXY TCP4 ", 11), 11);
  listener.readPendingHeaders({peekedHeader.fds[0]});
  watch = listener.watchList();
  EXPECT_EQ(watch.fds.back().fd, -1);
  EXPECT_LE(watch.wakeAt, Clock::now() + seconds(1));
}

TEST(WatchList, ControlConnectionsComeLastReadingUntilAnsweredThenWriting) {
  testing::TempDir board;
  ListenerSettings settings;
  settings.boardDirectory = board.path;
  TwoPorts ports{std::make_unique<OwnPort>(-1, HeaderRead::Whole),
                 std::make_unique<OwnPort>(-1, HeaderRead::Whole)};
  ListeningPort& port = *ports.first;
  Listener listener(settings, {}, ports.table());
  listener.openControlSocket();
  ASSERT_GE(listener.watchList().fds[kControlSlot].fd, 0);
  SocketPair header;
  listener.awaitHeader(header.fds[0], "127.0.0.1", port);
  int client = connectTo(controlSocketPath(board.path));
  ASSERT_GE(client, 0);
  const Deadline before = Clock::now();
  listener.serveControl(true, {});

  WatchList watch = listener.watchList();
  ASSERT_EQ(watch.fds.size(), kFixedSlots + 2 + 2);
  const pollfd connection = watch.fds.back();
  EXPECT_EQ(connection.events, POLLIN);
  EXPECT_GE(watch.wakeAt, before + seconds(2));
  EXPECT_LE(watch.wakeAt, Clock::now() + seconds(2));

  ASSERT_EQ(write(client, "who\n", 4), 4);
  listener.serveControl(false, {connection.fd});
  watch = listener.watchList();
  EXPECT_EQ(watch.fds.back().fd, connection.fd);
  EXPECT_EQ(watch.fds.back().events, POLLOUT);  // its answer is waiting to be written
  close(client);
  listener.closeControlSocket();
}

/// The settings of a board whose accounts keep a spool while their database is down.
ListenerSettings spooledBoard() {
  ListenerSettings settings;
  settings.usersFile = "users.db";
  settings.spoolFile = "users.spool";
  return settings;
}

TEST(WatchList, WakesAtTheSoonestDeadlineWhicheverWaitHasIt) {
  // A header owes itself within 5 seconds of its arrival.
  struct Case {
    const char* name;
    std::optional<seconds> portIn;  // a port's own deadline, from now
    bool header;
    std::optional<seconds> soonestIn;  // none: no deadline at all
    bool spool = false;                // accounts with a spool, written at once at the start
  } cases[] = {
      {"nothing to wait for", std::nullopt, false, std::nullopt},
      {"a port's own alone", seconds(30), false, seconds(30)},
      {"a port's own before a header's", seconds(1), true, seconds(1)},
      {"a header's before a port's own", seconds(30), true, seconds(5)},
      {"a header's alone", std::nullopt, true, seconds(5)},
      {"the spool alone", std::nullopt, false, seconds(0), true},
      {"the spool before a header's and a port's own", seconds(30), true, seconds(0), true},
  };
  for (const Case& c : cases) {
    const ListenerSettings settings = c.spool ? spooledBoard() : ListenerSettings{};
    const Deadline before = Clock::now();
    std::optional<Deadline> portAt;
    if (c.portIn) portAt = before + *c.portIn;
    TwoPorts ports{std::make_unique<OwnPort>(-1, HeaderRead::Whole),
                   std::make_unique<OwnPort>(-1, HeaderRead::Whole, std::vector<int>{}, portAt)};
    ListeningPort& port = *ports.first;
    Listener listener(settings, {}, ports.table());
    SocketPair header;
    if (c.header) listener.awaitHeader(header.fds[0], "127.0.0.1", port);
    const Deadline wakeAt = listener.watchList().wakeAt;
    if (!c.soonestIn) {
      EXPECT_EQ(wakeAt, Deadline::max()) << c.name;
      continue;
    }
    EXPECT_GE(wakeAt, before + *c.soonestIn) << c.name;
    EXPECT_LE(wakeAt, Clock::now() + *c.soonestIn) << c.name;
  }
}

}  // namespace
}  // namespace quorvex
