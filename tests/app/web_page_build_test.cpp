// The page's terminal in every build: the built program serves it, and the make targets'
// fetch (scripts/fetch-terminal.sh) runs npm ci only when it is missing, and without npm or
// its registry says so and lets the build go on with the page that says it lacks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "listener/listener_fixture.h"
#include "support/test_support.h"
#include "support/web_client.h"

namespace quorvex::testing {
namespace {

TEST(WebPageBuild, TheBuiltProgramServesThePageWithItsTerminal) {
  RunningListener listener({"--listen-web", "127.0.0.1:0"});
  ASSERT_GT(listener.webPort, 0) << listener.log();
  std::string page =
      httpExchange(listener.webPort, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(page.find("src=\"/xterm.js\""), std::string::npos) << page;
  EXPECT_EQ(page.find("built without"), std::string::npos) << page;
  std::string terminal = httpExchange(
      listener.webPort, "GET /xterm.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(terminal.starts_with("HTTP/1.1 200")) << terminal.substr(0, 200);
  EXPECT_NE(terminal.find("text/javascript"), std::string::npos);
  EXPECT_GT(terminal.size(), 100000u) << "the terminal library itself, not a stand-in";
  EXPECT_EQ(listener.log().find("built without its terminal"), std::string::npos) << listener.log();
}

/// A web folder with its lock file, and a bin folder that is the script's whole PATH.
struct FetchFixture {
  FetchFixture() {
    web = dir.slash() + "web";
    dir.write("web/package.json", "{}\n");
    dir.write("web/package-lock.json", "{}\n");
    bin = dir.slash() + "bin";
    std::filesystem::create_directories(bin);
    for (const char* tool : {"dirname", "touch", "rm"}) {
      std::filesystem::create_symlink(std::string("/usr/bin/") + tool, bin + "/" + tool);
    }
  }
  /// An npm that records its arguments, makes node_modules, and ends with status.
  void fakeNpm(int status) {
    std::string npm = dir.write(
        "bin/npm", "#!/bin/sh\n/bin/echo \"$@\" >> " + dir.slash() + "npm-calls\n/bin/mkdir -p " +
                       web + "/node_modules/half\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(npm, std::filesystem::perms::owner_all);
  }
  int fetch(bool require, std::string& err) {
    std::vector<std::string> arguments{
        "PATH=" + bin, "/bin/bash", std::string(QUORVEX_SOURCE_DIR) + "/scripts/fetch-terminal.sh"};
    if (require) arguments.push_back("--require");
    arguments.push_back(web);
    std::string out;
    return runProgram("/usr/bin/env", arguments, out, err);
  }
  int npmCalls() const { return splitLines(readWholeFile(dir.slash() + "npm-calls")).size(); }
  bool stamped() const { return std::filesystem::exists(web + "/node_modules/.fetched"); }

  TempDir dir;
  std::string web, bin;
};

TEST(WebPageBuild, WithoutNpmOrItsRegistryTheBuildGoesOnSayingSo) {
  struct Case {
    const char* what;
    int npm;  // -1: no npm at all; else the status npm ci ends with
    const char* said;
  };
  for (const Case& c : {Case{"no npm", -1, "npm is not installed (Debian: nodejs npm)"},
                        Case{"no registry", 1, "npm ci failed (is the npm registry reachable"}}) {
    for (bool require : {false, true}) {
      FetchFixture fixture;
      if (c.npm >= 0) fixture.fakeNpm(c.npm);
      std::string err;
      EXPECT_EQ(fixture.fetch(require, err), require ? 1 : 0) << c.what << ": " << err;
      EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
      EXPECT_EQ(err.find("built without its terminal") != std::string::npos, !require)
          << c.what << ": " << err;
      EXPECT_FALSE(std::filesystem::exists(fixture.web + "/node_modules"))
          << c.what << ": a failed fetch leaves nothing half fetched";
    }
  }
}

TEST(WebPageBuild, NpmRunsOnlyWhenTheTerminalIsMissingOrOlderThanTheLockFile) {
  FetchFixture fixture;
  fixture.fakeNpm(0);
  std::string err;
  ASSERT_EQ(fixture.fetch(false, err), 0) << err;
  EXPECT_EQ(readWholeFile(fixture.dir.slash() + "npm-calls"),
            "ci --prefix " + fixture.web +
                " --no-audit --no-fund --fetch-retries=1 "
                "--fetch-timeout=60000\n");
  EXPECT_TRUE(fixture.stamped());
  ASSERT_EQ(fixture.fetch(true, err), 0) << err;
  EXPECT_EQ(fixture.npmCalls(), 1) << "fetched already";

  // A new lock file (a pinned version changed) fetches again.
  std::filesystem::last_write_time(
      fixture.web + "/package-lock.json",
      std::filesystem::last_write_time(fixture.web + "/node_modules/.fetched") +
          std::chrono::seconds(5));
  ASSERT_EQ(fixture.fetch(false, err), 0) << err;
  EXPECT_EQ(fixture.npmCalls(), 2);
}

}  // namespace
}  // namespace quorvex::testing
