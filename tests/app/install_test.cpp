// What a packager installs: the program stripped, its manual page, the systemd unit, the
// README with what it links to, and the sample board, into any prefix, and a program that
// tells its version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/version.h"
#include "support/test_support.h"
#include "transfer/child_process.h"
#include "viewer/run_state.h"

namespace quorvex {
namespace {

const std::string kUnit = "lib/systemd/system/quorvex.service";

/// One install for the whole suite, as `make install` does it (stripped).
class Install : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<testing::TempDir>();
    std::string out;
    installed_ =
        testing::runProgram(QUORVEX_CMAKE,
                            {"--install", QUORVEX_BUILD_DIR, "--prefix", prefix_->path, "--strip"},
                            out, installError_) == 0;
  }
  static void TearDownTestSuite() { prefix_.reset(); }
  void SetUp() override { ASSERT_TRUE(installed_) << installError_; }

  static std::string path(const std::string& relative) { return prefix_->slash() + relative; }

  /// systemd-analyze verify on the installed unit, the manual pages of the prefix found for
  /// its Documentation= line; the tool's complaints, or nothing when it passes.
  static std::optional<std::string> verifyUnit() {
    std::optional<std::string> tool =
        findProgram({"systemd-analyze"}, "/usr/bin:/bin:/usr/sbin:/sbin");
    if (!tool) return "systemd-analyze is not installed (Debian: systemd)";
    setenv("MANPATH", path("share/man").c_str(), 1);
    std::string out, err;
    int status = testing::runProgram(*tool, {"verify", path(kUnit)}, out, err);
    unsetenv("MANPATH");
    if (status == 0) return std::nullopt;
    return "status " + std::to_string(status) + ": " + out + err;
  }

  static std::unique_ptr<testing::TempDir> prefix_;
  static bool installed_;
  static std::string installError_;
};

std::unique_ptr<testing::TempDir> Install::prefix_;
bool Install::installed_ = false;
std::string Install::installError_;

/// The capabilities a unit's lines (in the order systemd reads them: the unit, then its
/// drop-ins) leave in key: an empty assignment resets, every other one adds.
std::set<std::string> capabilities(const std::string& lines, const std::string& key) {
  std::set<std::string> names;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key + "=")) continue;
    std::istringstream values(line.substr(key.size() + 1));
    std::vector<std::string> given;
    for (std::string value; values >> value;) given.push_back(value);
    if (given.empty()) names.clear();
    names.insert(given.begin(), given.end());
  }
  return names;
}

/// The drop-in the unit's comment advises for port 23: the block of indented comment lines
/// that grants a capability.
std::string portTwentyThreeAdvice(const std::string& unit) {
  std::istringstream in(unit);
  std::string block;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#   ")) {
      block += line.substr(4) + "\n";
      continue;
    }
    if (block.find("AmbientCapabilities=") != std::string::npos) return block;
    block.clear();
  }
  return "";
}

TEST_F(Install, PutsEverythingUnderThePrefix) {
  for (const std::string& file :
       {std::string("bin/quorvex"), std::string("share/man/man1/quorvex.1"),
        std::string("share/doc/quorvex/README.md"),
        std::string("share/quorvex/samples/QUORVEX.INI"),
        std::string("share/doc/quorvex/packaging/haproxy.cfg"), kUnit}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(path(file))) << file;
  }
  std::string manPage = testing::readWholeFile(path("share/man/man1/quorvex.1"));
  EXPECT_NE(manPage.find(std::string("\"quorvex ") + kQuorvexVersion + "\""), std::string::npos);
  EXPECT_FALSE(std::regex_search(manPage, std::regex("@[A-Z_]+@")))
      << "a placeholder was left unfilled";

  std::string out, err;
  ASSERT_EQ(testing::runProgram(path("bin/quorvex"), {"--version"}, out, err), 0) << err;
  EXPECT_EQ(out, std::string("quorvex ") + kQuorvexVersion + "\n");
  EXPECT_EQ(err, "");
  // Stripped: no symbol table is left in the program.
  EXPECT_EQ(testing::readWholeFile(path("bin/quorvex")).find(".symtab"), std::string::npos);
}

TEST_F(Install, TheInstalledProgramFindsItsTlsPlugin) {
  // OpenSSL's own complaint about the certificate: the plug-in was found and loaded.
  testing::TempDir dir;
  const std::string certificate = dir.write("board.pem", "not a certificate\n");
  const std::string key = dir.write("board.key", "not a key\n");
  std::filesystem::permissions(
      key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string out, err;
  EXPECT_EQ(
      testing::runProgram(
          path("bin/quorvex"),
          {"--listen-web", "127.0.0.1:0", "--tls-cert", certificate, "--tls-key", key}, out, err),
      1);
  EXPECT_NE(err.find("quorvex: --tls-cert: " + certificate + ": "), std::string::npos) << err;
  EXPECT_EQ(err.find("needs"), std::string::npos) << err;
}

TEST_F(Install, EveryFileTheInstalledReadmeLinksToIsBesideIt) {
  const std::string docs = path("share/doc/quorvex/");
  std::string readme = testing::readWholeFile(docs + "README.md");
  std::regex link(R"(\]\(([^)#\s]+)[^)]*\))");
  int links = 0;
  for (std::sregex_iterator at(readme.begin(), readme.end(), link), end; at != end; ++at) {
    std::string target = (*at)[1];
    if (target.find("://") != std::string::npos || target.starts_with("mailto:")) continue;
    ++links;
    EXPECT_TRUE(std::filesystem::exists(docs + target)) << target;
  }
  EXPECT_GT(links, 0) << "the link pattern found none";
}

TEST_F(Install, TheSystemdUnitNamesTheInstalledProgramAndVerifies) {
  std::string unit = testing::readWholeFile(path(kUnit));
  EXPECT_NE(unit.find("ExecStart=" + path("bin/quorvex") + " "), std::string::npos) << unit;
  EXPECT_NE(unit.find("cp -R " + path("share/quorvex/samples") + " "), std::string::npos)
      << "the set-up comment names the installed sample board";
  // What it serves is the board's own board.conf.
  EXPECT_NE(unit.find("ExecStart=" + path("bin/quorvex") + " --board /var/lib/quorvex/board\n"),
            std::string::npos)
      << unit;
  if (std::optional<std::string> complaint = verifyUnit()) ADD_FAILURE() << *complaint;
}

TEST_F(Install, TheUnitsPortTwentyThreeAdviceGrantsTheCapability) {
  std::string unit = testing::readWholeFile(path(kUnit));
  std::string advice = portTwentyThreeAdvice(unit);
  ASSERT_NE(advice.find("[Service]"), std::string::npos) << advice;
  // As `systemctl edit` keeps it: a drop-in read after the unit.
  const std::string dropIn = path(kUnit + ".d/override.conf");
  std::filesystem::create_directories(path(kUnit + ".d"));
  std::FILE* file = std::fopen(dropIn.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(advice.c_str(), file);
  std::fclose(file);
  if (std::optional<std::string> complaint = verifyUnit()) ADD_FAILURE() << *complaint;
  std::filesystem::remove_all(path(kUnit + ".d"));

  // An ambient capability outside the bounding set is never granted.
  std::set<std::string> bounding = capabilities(unit + advice, "CapabilityBoundingSet");
  std::set<std::string> ambient = capabilities(unit + advice, "AmbientCapabilities");
  EXPECT_TRUE(ambient.count("CAP_NET_BIND_SERVICE")) << advice;
  for (const std::string& capability : ambient) {
    EXPECT_TRUE(bounding.count(capability)) << capability << " is outside the bounding set";
  }
  EXPECT_EQ(capabilities(unit, "AmbientCapabilities"), std::set<std::string>{})
      << "without the advice the board has no capability";

  // The drop-in shipped to copy is the same advice.
  std::istringstream shipped(
      testing::readWholeFile(path("share/doc/quorvex/examples/port-23.conf")));
  std::string lines;
  for (std::string line; std::getline(shipped, line);) {
    if (!line.starts_with("#")) lines += line + "\n";
  }
  EXPECT_EQ(lines, advice);
}

TEST(InstallVersion, TheVersionIsTheOneTheClosingTitleShows) {
  EXPECT_STREQ(kQuorvexVersion, kProgramVersion)
      << "the project VERSION in CMakeLists.txt and the module's title disagree";
}

}  // namespace
}  // namespace quorvex
