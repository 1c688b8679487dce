// The Debian package made from the built tree (scripts/make-package.sh, what make package
// runs), installed on this machine with dpkg -i: lintian finds no error, its board is made
// for the user quorvex and served by that user, an existing board survives a reinstall and
// dpkg -r, and dpkg --purge takes it away. It installs system-wide, so it runs as root, one
// run at a time on the machine, and refuses to run where a quorvex it did not install is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listener/listener_fixture.h"
#include "support/caller_script.h"
#include "support/test_support.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kState = "/var/lib/quorvex";
const std::string kBoard = kState + "/board";
// Written before the first dpkg -i and removed after the purge: a package found installed
// with it here is an earlier run's, ended before its guard could purge.
const std::string kMark = "/var/tmp/quorvex-package-test.installed";

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran run(const std::string& program, const std::vector<std::string>& arguments) {
  Ran ran;
  ran.status = runProgram(program, arguments, ran.out, ran.err);
  return ran;
}

/// dpkg with arguments, waiting its turn while another apt or dpkg holds the lock.
Ran dpkg(const std::vector<std::string>& arguments) {
  Ran ran;
  auto until = std::chrono::steady_clock::now() + 300s;
  do {
    ran = run("/usr/bin/dpkg", arguments);
    if (ran.status == 0 || ran.err.find("lock") == std::string::npos) break;
    std::this_thread::sleep_for(500ms);
  } while (std::chrono::steady_clock::now() < until);
  return ran;
}

/// dpkg's two-letter state of the package quorvex ("ii", "rc"), or "" when it knows none.
std::string packageState() {
  Ran ran = run("/usr/bin/dpkg-query", {"-W", "-f=${db:Status-Abbrev}", "quorvex"});
  return ran.status == 0 ? ran.out.substr(0, 2) : "";
}

/// The real user id of a process (/proc/PID/status), or -1.
long uidOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Uid:")) return std::stol(line.substr(4));
  }
  return -1;
}

/// This machine's one package test at a time: an exclusive lock, waited for with a bound.
class MachineLock {
 public:
  MachineLock() {
    const char* path = fs::is_directory("/run/lock") ? "/run/lock/quorvex-package-test.lock"
                                                     : "/tmp/quorvex-package-test.lock";
    fd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    held_ = fd_ >= 0 && eventually([&] { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }, 600s);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

/// Purges the package this test installed, whatever happens.
struct PurgeGuard {
  ~PurgeGuard() {
    if (!armed) return;
    dpkg({"--purge", "quorvex"});
    if (packageState().empty()) fs::remove(kMark);
  }
  bool armed = false;
};

/// The board served as its user, as the unit serves it but started here on a free loopback
/// port: runuser's child is the listener; both are ended whatever happens.
struct ServedAsQuorvex {
  ServedAsQuorvex() {
    logPath = dir.slash() + "log";
    runuser = fork();
    if (runuser == 0) {
      setpgid(0, 0);
      int quiet = ::open("/dev/null", O_RDWR);
      int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(log, 2);  // opened here, so the board's user needs no right to the file
      execCommand({"/usr/sbin/runuser", "-u", "quorvex", "--", "/usr/bin/quorvex", "--board",
                   kBoard, "--listen", "127.0.0.1:0", "--mono"});
    }
    eventually([&] {
      port = RunningListener::portAfter(readWholeFile(logPath), "listening on ");
      return port > 0;
    });
    eventually([&] { return !childrenOf(runuser).empty(); });
    std::vector<pid_t> children = childrenOf(runuser);
    if (!children.empty()) listener = children.front();
  }
  ~ServedAsQuorvex() {
    if (runuser > 0) {
      ::kill(-runuser, SIGKILL);
      waitpid(runuser, nullptr, 0);
    }
  }

  TempDir dir;
  std::string logPath;
  pid_t runuser = -1;
  pid_t listener = -1;
  int port = 0;
};

TEST(Package, BuiltInstalledServedAsItsUserRemovedAndPurged) {
  // make test runs as root where it installs packages (CI does): a run without it fails here
  // rather than pass over the package.
  ASSERT_EQ(::geteuid(), 0u) << "installs the package system-wide: run the tests as root";
  MachineLock lock;
  ASSERT_TRUE(lock.held()) << "another package test held the machine for ten minutes";
  PurgeGuard guard;
  if (!packageState().empty() && fs::exists(kMark)) {
    guard.armed = true;  // an earlier run's package: purged first
    ASSERT_EQ(dpkg({"--purge", "quorvex"}).status, 0);
  }
  // A quorvex of the sysop's (a package, or make install's files, or a board made by hand)
  // is never installed over, removed or purged.
  ASSERT_EQ(packageState(), "") << "a quorvex package is installed that this test did not "
                                   "install; it leaves it alone";
  for (const char* theirs : {"/usr/bin/quorvex", "/var/lib/quorvex", "/etc/logrotate.d/quorvex",
                             "/lib/systemd/system/quorvex.service"}) {
    ASSERT_FALSE(fs::exists(fs::symlink_status(theirs))) << theirs << " is not this test's";
  }

  TempDir out;
  Ran made = run("/usr/bin/env", {std::string("CMAKE=") + QUORVEX_CMAKE,
                                  std::string(QUORVEX_SOURCE_DIR) + "/scripts/make-package.sh",
                                  QUORVEX_BUILD_DIR, out.path});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string deb = made.out.substr(0, made.out.find('\n'));
  ASSERT_EQ(fs::path(deb).filename().string().find("quorvex_"), 0u) << deb;
  ASSERT_TRUE(fs::path(deb).extension() == ".deb") << deb;
  Ran lintian = run("/usr/bin/lintian", {"--fail-on", "error", deb});
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  Ran fields = run("/usr/bin/dpkg-deb", {"--field", deb, "Depends", "Recommends"});
  EXPECT_NE(fields.out.find("libtelnet2"), std::string::npos)
      << "opened at run time: " << fields.out;
  EXPECT_NE(fields.out.find("libssl3"), std::string::npos) << "the plug-in's: " << fields.out;
  EXPECT_NE(fields.out.find("lrzsz"), std::string::npos) << fields.out;

  { std::ofstream(kMark) << "quorvex package test\n"; }
  guard.armed = true;
  Ran installed = dpkg({"-i", deb});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_NE(installed.out.find("nothing was started"), std::string::npos) << installed.out;
  EXPECT_NE(installed.out.find("systemctl enable --now quorvex"), std::string::npos);

  const passwd* user = ::getpwnam("quorvex");
  ASSERT_NE(user, nullptr) << "the system user quorvex was not made";
  const uid_t uid = user->pw_uid;
  EXPECT_LT(uid, 1000u) << "a system user";
  EXPECT_STREQ(user->pw_shell, "/usr/sbin/nologin");
  EXPECT_EQ(std::string(user->pw_dir), kState);
  struct stat board {};
  ASSERT_EQ(::stat(kBoard.c_str(), &board), 0) << "the package made no board";
  EXPECT_EQ(board.st_uid, uid);
  EXPECT_EQ(board.st_mode & 07777, 0750u);

  std::string unit = readWholeFile("/lib/systemd/system/quorvex.service");
  for (const char* line :
       {"User=quorvex\n", "ExecStart=/usr/bin/quorvex --board /var/lib/quorvex/board",
        "ExecReload=", "ProtectSystem=strict\n", "ReadWritePaths=/var/lib/quorvex\n",
        "NoNewPrivileges=yes\n", "PrivateTmp=yes\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line;
  }
  if (fs::exists("/usr/bin/systemd-analyze")) {
    Ran verified =
        run("/usr/bin/systemd-analyze", {"verify", "/lib/systemd/system/quorvex.service"});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  }
  for (const char* file :
       {"/usr/lib/quorvex/quorvex_tls.so", "/usr/share/man/man1/quorvex.1.gz",
        "/usr/share/doc/quorvex/README.md", "/usr/share/doc/quorvex/doc",
        "/usr/share/doc/quorvex/examples/port-23.conf", "/etc/logrotate.d/quorvex"}) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }

  Ran checked = run("/usr/sbin/runuser",
                    {"-u", "quorvex", "--", "/usr/bin/quorvex", "--check", "--board", kBoard});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

  {
    ServedAsQuorvex served;
    ASSERT_GT(served.port, 0) << readWholeFile(served.logPath);
    ASSERT_GT(served.listener, 0);
    EXPECT_EQ(uidOf(served.listener), static_cast<long>(uid)) << "the listener is quorvex's";
    TelnetClient caller(connectLoopback(served.port));
    ASSERT_TRUE(play(caller, registrationTurns("Keeper"))) << caller.data;
    EXPECT_TRUE(caller.waitFor("uit: ")) << caller.data;
    caller.sendKeys("q\r");
    EXPECT_TRUE(caller.waitForClose());
  }
  struct stat accounts {};
  ASSERT_EQ(::stat((kBoard + "/users.db").c_str(), &accounts), 0) << "the caller was not kept";
  EXPECT_EQ(accounts.st_uid, uid);

  // The sysop's board is theirs: a reinstall and a removal leave it as it is.
  const std::string readme = kBoard + "/README.txt";
  { std::ofstream(readme, std::ios::app) << "The sysop's own line.\n"; }
  const std::string kept = readWholeFile(readme);
  Ran again = dpkg({"-i", deb});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(again.out.find("a new board"), std::string::npos) << again.out;
  EXPECT_EQ(readWholeFile(readme), kept);
  Ran removed = dpkg({"-r", "quorvex"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_EQ(packageState(), "rc");
  EXPECT_FALSE(fs::exists("/usr/bin/quorvex"));
  EXPECT_EQ(readWholeFile(readme), kept) << "dpkg -r keeps the board";
  EXPECT_TRUE(fs::exists(kBoard + "/users.db"));

  Ran purged = dpkg({"--purge", "quorvex"});
  ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
  EXPECT_EQ(packageState(), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(kState))) << "dpkg --purge removes the board";
  EXPECT_FALSE(fs::exists("/etc/logrotate.d/quorvex"));
  EXPECT_NE(::getpwnam("quorvex"), nullptr)
      << "the system user stays, as Debian's packages leave theirs";

  // A state folder made by hand that the user cannot write in costs the board, not the
  // install, and the sysop is told how to make it (the guard purges this install).
  fs::create_directory(kState);
  Ran withoutBoard = dpkg({"-i", deb});
  EXPECT_EQ(withoutBoard.status, 0) << withoutBoard.out << withoutBoard.err;
  EXPECT_NE(withoutBoard.err.find("no board was made in /var/lib/quorvex/board"), std::string::npos)
      << withoutBoard.err;
  EXPECT_NE(withoutBoard.err.find("runuser -u quorvex -- quorvex --new-board"), std::string::npos);
  EXPECT_EQ(packageState(), "ii");
}

}  // namespace
}  // namespace quorvex::testing
