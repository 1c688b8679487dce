// The page's own script in headless Chromium against a private server: skipped where the
// page was built without its terminal or Node.js or Chromium is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "listener/listener_fixture.h"
#include "support/test_certificate.h"
#include "support/test_support.h"
#include "web/web_assets.h"
#include "web/web_test_server.h"

extern char** environ;

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

/// Runs node with arguments, output to a file; gives the exit status (-1 after 90 s: killed).
int runNode(const std::vector<std::string>& arguments, const std::string& outputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>("node")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  // Each step of the script has its own 10 s bound; this one only guards against a stuck browser.
  auto until = std::chrono::steady_clock::now() + 90s;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A visit that answers keys simply: Enter a new prompt, Backspace rubs out, D downloads
/// the file, Q says goodbye and hangs up; anything else is echoed.
WebHandlers simpleBoard(const std::string& file) {
  WebHandlers handlers;
  handlers.grant = [](const WebCaller&) { return NodeGrant{1, ""}; };
  handlers.visit = [file](WebSocketLine& line, const WebCaller&, int) {
    std::string reply;
    line.write("\x1b[6n");
    while (reply.find('R') == std::string::npos &&
           line.read(reply, Clock::now() + 2s) == ReadStatus::Data) {
    }
    line.write("\x1b[1;34m╔═══╗\r\n║\x1b[36m░▒▓\x1b[34m║\r\n╚═══╝\x1b[0m\r\n");
    line.write(reply.find('R') != std::string::npos ? "Colour: yes\r\n> " : "Colour: no\r\n> ");
    for (;;) {
      std::string keys;
      if (line.read(keys, Clock::now() + 10s) != ReadStatus::Data) return;
      for (char key : keys) {
        if (key == '\r') {
          line.write("\r\n> ");
        } else if (key == 0x7f || key == '\b') {
          line.write("\b \b");
        } else if (key == 'D') {
          line.sendDownload("BLT-7.ANS", file);
          line.write("\r\nSent\r\n> ");
        } else if (key == 'Q') {
          line.write("\r\nGoodbye\r\n");
          return;
        } else {
          line.write(std::string(1, key));
        }
      }
    }
  };
  return handlers;
}

/// True where a browser test can run: the page built with its terminal, Node.js, its driver
/// and Chromium.
bool browserAvailable() {
  struct stat driver {};
  return webPageBuilt() && onPath("node") && onPath("chromium") &&
         ::stat(QUORVEX_SOURCE_DIR "/web/node_modules/puppeteer-core", &driver) == 0;
}

/// The browser tests fail, not skip, where the browser is missing: `make test` brings the page's
/// terminal, Node.js and Chromium, so a missing one is a fault of the set-up to see.
struct WebPage : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(browserAvailable())
        << "needs the page built with its terminal, Node.js and Chromium: `make test` brings them";
  }
};

TEST_F(WebPage, WorksInHeadlessChromium) {
  const std::string expected = QUORVEX_SOURCE_DIR "/samples/display/BLT-7.ANS";
  WebConfig config;
  config.boardName = "The Lantern BBS";
  WebTestServer server(config, simpleBoard(readWholeFile(expected)));
  TempDir downloads;
  const std::string output = downloads.path + "/browser.log";
  int status =
      runNode({QUORVEX_SOURCE_DIR "/tests/web/browser/page_check.js",
               "http://" + server.host() + "/", config.boardName, expected, downloads.path},
              output);
  EXPECT_EQ(status, 0) << readWholeFile(output);
}

TEST_F(WebPage, TheTerminalFitsTheWindowFocusesOnATapAndReadsToAScreenReader) {
  RunningListener listener({"--listen-web", "127.0.0.1:0"});
  ASSERT_GT(listener.webPort, 0) << listener.log();
  TempDir scratch;
  const std::string output = scratch.path + "/browser.log";
  // The menu at each width, kept beside the test programs for a look.
  const std::string screenshots = std::string(QUORVEX_BUILD_DIR) + "/web-menu";
  int status = runNode({QUORVEX_SOURCE_DIR "/tests/web/browser/layout_check.js",
                        "http://" + listener.webHost() + "/", screenshots},
                       output);
  EXPECT_EQ(status, 0) << readWholeFile(output) << listener.log();
}

TEST_F(WebPage, AWholeVisitToTheListenerInHeadlessChromium) {
  const std::string expected = QUORVEX_SOURCE_DIR "/samples/display/BLT-7.ANS";
  RunningListener listener({"--listen-web", "127.0.0.1:0"});
  ASSERT_GT(listener.webPort, 0) << listener.log();
  TempDir downloads;
  const std::string output = downloads.path + "/browser.log";
  // The menu as a browser shows it, kept beside the test programs for a look.
  const std::string screenshot = std::string(QUORVEX_BUILD_DIR) + "/web-menu.png";
  int status = runNode({QUORVEX_SOURCE_DIR "/tests/web/browser/board_check.js",
                        "http://" + listener.webHost() + "/", expected, downloads.path, screenshot},
                       output);
  EXPECT_EQ(status, 0) << readWholeFile(output) << listener.log();
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("disconnect 127.0.0.1 node 1 ") != std::string::npos;
  })) << listener.log();
}

TEST_F(WebPage, AWholeVisitOverHttpsAndWss) {
  const std::string expected = QUORVEX_SOURCE_DIR "/samples/display/BLT-7.ANS";
  TempDir dir;
  TestCertificate certificate(dir, "board");
  RunningListener listener({"--listen-web", "127.0.0.1:0", "--tls-cert", certificate.certificate,
                            "--tls-key", certificate.key});
  ASSERT_GT(listener.webPort, 0) << listener.log();
  const std::string output = dir.slash() + "browser.log";
  int status = runNode({QUORVEX_SOURCE_DIR "/tests/web/browser/board_check.js",
                        "https://" + listener.webHost() + "/", expected, dir.path,
                        dir.slash() + "menu.png", "--ignore-certificate-errors"},
                       output);
  EXPECT_EQ(status, 0) << readWholeFile(output) << listener.log();
}

TEST_F(WebPage, ACallerStaysConnectedWhileTheCertificateIsReloaded) {
  TempDir dir;
  TestCertificate certificate(dir, "board");
  TestCertificate renewed(dir, "renewed");
  RunningListener listener({"--listen-web", "127.0.0.1:0", "--tls-cert", certificate.certificate,
                            "--tls-key", certificate.key});
  ASSERT_GT(listener.webPort, 0) << listener.log();
  const std::string ready = dir.slash() + "ready";
  const std::string reloaded = dir.slash() + "reloaded";
  // Meanwhile, with the caller at the menu: the renewal, and SIGHUP.
  std::thread renewal([&] {
    if (!eventually([&] { return ::access(ready.c_str(), F_OK) == 0; }, 60s)) return;
    dir.write("board.pem", readWholeFile(renewed.certificate));
    ::chmod(dir.write("board.key", readWholeFile(renewed.key)).c_str(), 0600);
    ::kill(listener.pid, SIGHUP);
    eventually([&] { return listener.log().find(" reloaded") != std::string::npos; });
    dir.write("reloaded", "");
  });
  const std::string output = dir.slash() + "browser.log";
  int status = runNode({QUORVEX_SOURCE_DIR "/tests/web/browser/reload_check.js",
                        "https://" + listener.webHost() + "/", ready, reloaded},
                       output);
  renewal.join();
  EXPECT_EQ(status, 0) << readWholeFile(output) << listener.log();
  EXPECT_NE(listener.log().find("tls: certificate " + certificate.certificate + " reloaded"),
            std::string::npos)
      << listener.log();
  EXPECT_TRUE(eventually([&] {
    return listener.log().find("disconnect 127.0.0.1 node 1 ") != std::string::npos;
  })) << listener.log();
}

}  // namespace
}  // namespace quorvex::testing
