// A board started as root serves its callers as the user --user names, the listener and every
// node alike, and says so; without --user it says that callers are served as root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "listener_fixture.h"
#include "node_processes.h"

namespace quorvex {
namespace {

using namespace testing;

bool logShows(const RunningListener& listener, const std::string& text) {
  return eventually([&] { return listener.log().find(text) != std::string::npos; });
}

constexpr char kMenuPrompt[] = "Bulletin number, ";

/// True when pid's real, effective, saved and file-system ids are all uid and gid, and it
/// holds no group but the user's own.
bool runsAs(pid_t pid, const passwd& user) {
  const std::vector<long> uids = statusValues(pid, "Uid:");
  const std::vector<long> gids = statusValues(pid, "Gid:");
  const std::vector<long> groups = statusValues(pid, "Groups:");
  auto all = [](const std::vector<long>& values, long id) {
    return values.size() == 4 &&
           std::all_of(values.begin(), values.end(), [&](long v) { return v == id; });
  };
  return all(uids, user.pw_uid) && all(gids, user.pw_gid) &&
         std::none_of(groups.begin(), groups.end(), [](long group) { return group == 0; });
}

TEST(ServeAsUser, StartedAsRootTheListenerAndItsNodesRunAsTheUser) {
  if (geteuid() != 0) {
    // Only root can become another user; anyone else is told so and nothing is served.
    std::string out, err;
    EXPECT_EQ(runQuorvex({"--listen", "127.0.0.1:0", "--user", "root"}, out, err), 1);
    EXPECT_NE(err.find("quorvex: --user: "), std::string::npos) << err;
    return;
  }
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "needs the user nobody";
  const passwd user = *nobody;
  // The user reads the board from a folder open to others: the source tree may not be.
  TempDir board;
  std::filesystem::copy(std::string(QUORVEX_SOURCE_DIR) + "/samples", board.path,
                        std::filesystem::copy_options::recursive);
  RunningListener listener({"--user", "nobody", "--display-dir", board.slash() + "display",
                            "--module", board.slash() + "QUORVEX.EXE"});
  ASSERT_GT(listener.port, 0) << listener.log();
  EXPECT_TRUE(logShows(listener,
                       "serving callers as user nobody (uid " + std::to_string(user.pw_uid) + ")"))
      << listener.log();
  EXPECT_EQ(listener.log().find("callers are served as root"), std::string::npos);
  EXPECT_TRUE(runsAs(listener.pid, user)) << "the listener";

  auto caller = listener.call();
  ASSERT_TRUE(answerColour(*caller));
  ASSERT_TRUE(caller->waitFor(kMenuPrompt)) << caller->data << listener.log();
  ASSERT_TRUE(listener.nodeCount(1));
  ASSERT_EQ(listener.nodes.size(), 1u);
  EXPECT_TRUE(runsAs(listener.nodes[0], user)) << "the node";
  caller->sendKeys("q\r");
  EXPECT_TRUE(caller->waitForClose());
}

TEST(ServeAsUser, AsRootWithoutItTheLogSaysCallersAreServedAsRoot) {
  RunningListener listener;
  ASSERT_GT(listener.port, 0) << listener.log();
  const bool said = logShows(listener,
                             "warning: running as root without --user: callers are "
                             "served as root");
  EXPECT_EQ(said, geteuid() == 0) << listener.log();
}

TEST(ServeAsUser, ANameThatCannotServeIsRefusedBeforeAnyoneIsServed) {
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"no-such-user-of-quorvex", "quorvex: --user: no user no-such-user-of-quorvex"},
      {"root", "quorvex: --user: root is root"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(runQuorvex({"--listen", "127.0.0.1:0", "--user", c.name}, out, err), 1) << c.name;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find("listening on"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace quorvex
