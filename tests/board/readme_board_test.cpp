// The README's "Your own board" run as a sysop would: every command of its sh blocks, exactly
// as written, in a fresh folder with quorvex on the PATH: the board made, checked, served on
// loopback and called with Debian's telnet client, then served to a browser. The log lines
// the README shows are compared with the ones that run wrote, and its reference with --help.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "app/parse_host_options.h"
#include "app/setting_keys.h"
#include "listener/listener_fixture.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"
#include "support/web_client.h"

namespace quorvex {
namespace {

using namespace testing;

const std::string kReadme = std::string(QUORVEX_SOURCE_DIR) + "/README.md";

/// The text of the README section headed heading, up to the next heading of its level.
std::string section(const std::string& readme, const std::string& heading) {
  size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  std::string level = heading.substr(0, heading.find(' ') + 1);
  size_t end = readme.find("\n" + level, start + heading.size() + 2);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

/// The lines of the code blocks fenced as language in text; a trailing backslash joins a
/// line to the next, and blank and comment lines are left out.
std::vector<std::string> blockLines(const std::string& text, const std::string& language) {
  std::vector<std::string> lines;
  bool inside = false;
  std::string joined;
  for (const std::string& line : splitLines(text)) {
    if (line.starts_with("```")) {
      inside = !inside && line == "```" + language;
      continue;
    }
    if (!inside) continue;
    joined += line;
    if (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      continue;
    }
    size_t first = joined.find_first_not_of(' ');
    if (first != std::string::npos && joined[first] != '#') lines.push_back(joined.substr(first));
    joined.clear();
  }
  return lines;
}

/// The folder of the quorvex under test first on the PATH, as the README asks for.
std::string pathWithQuorvex() {
  return std::filesystem::path(QUORVEX_BINARY).parent_path().string() + ":" + getenv("PATH");
}

/// One README command run by sh in folder, with its output; waits for it to end.
int runCommand(const std::string& command, const std::string& folder, std::string& out,
               std::string& err) {
  return runProgram("/bin/sh",
                    {"-c", "cd " + shellQuote(folder) +
                               " && PATH=" + shellQuote(pathWithQuorvex()) + " && " + command},
                    out, err);
}

/// A README command that serves until stopped, its standard error (the log) in a file.
struct Server {
  Server(const std::string& command, const std::string& folder, const std::string& logFile) {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int quiet = open("/dev/null", O_RDWR);
      int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(quiet, 0);
      dup2(quiet, 1);
      dup2(log, 2);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("PATH", pathWithQuorvex().c_str(), 1);
      execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Server() { stop(); }
  /// Stops it as Ctrl-C at its terminal would.
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGINT);
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  pid_t pid = -1;
};

/// Holds the lock that keeps two runs of this test (the two presets, say) off the fixed
/// ports the README names.
struct PortLock {
  PortLock() {
    fd = open("/tmp/quorvex-readme-board.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~PortLock() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

/// A log line with what changes from run to run (time, machine, numbers) made alike.
std::string shapeOf(const std::string& line) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \S+ )");
  static const std::regex number(R"(\d+)");
  return std::regex_replace(std::regex_replace(line, stamp, "TIME MACHINE "), number, "N");
}

/// What a log line tells: its first word, with the node's event after "node N ADDR" and how
/// a call ended after "disconnect".
std::string kindOf(const std::string& shape) {
  std::vector<std::string> words;
  std::istringstream in(shape);
  for (std::string word; in >> word;) words.push_back(word);
  if (words.size() < 3) return shape;
  if (words[2] == "node" && words.size() > 5) return "node " + words[5];
  if (words[2] == "disconnect") return "disconnect " + words.back();
  return words[2];
}

/// Calls the board with the README's telnet command, registers Alice and reads bulletin 1.
void callWithTelnet(const std::string& command) {
  TmuxPane pane("readme-telnet");
  ASSERT_TRUE(pane.start("TERM=xterm " + command + "; echo CLIENT-ENDED; exec sleep 3600"));
  ASSERT_TRUE(pane.shows("Handle (Enter alone hangs up):")) << pane.seen;
  pane.enter("Alice");
  ASSERT_TRUE(pane.shows("Register it as your handle?")) << pane.seen;
  pane.type("Y");
  for (const char* prompt : {"Choose a password", "Type it again:"}) {
    ASSERT_TRUE(pane.shows(prompt)) << pane.seen;
    pane.enter("lantern-7");
  }
  ASSERT_TRUE(pane.shows("Which characters does your terminal show?")) << pane.seen;
  pane.type("A");
  ASSERT_TRUE(pane.shows("Press Enter to go on")) << pane.seen;
  pane.press("Enter");
  ASSERT_TRUE(pane.shows("B U L L E T I N S")) << pane.seen;
  ASSERT_TRUE(pane.shows("Bulletin number")) << pane.seen;
  pane.enter("1");
  ASSERT_TRUE(pane.shows("Welcome to the board", "B U L L E T I N S")) << pane.seen;
  ASSERT_TRUE(pane.shows("Press [Enter] to continue...")) << pane.seen;
  pane.press("Enter");
  ASSERT_TRUE(pane.shows("B U L L E T I N S", "Press [Enter]")) << pane.seen;
  pane.enter("q");
  ASSERT_TRUE(pane.shows("CLIENT-ENDED")) << pane.seen;
}

TEST(ReadmeBoard, EveryCommandOfYourOwnBoardRunsAsWritten) {
  const std::string readme = readWholeFile(kReadme);
  const std::string own = section(readme, "## Your own board");
  ASSERT_FALSE(own.empty()) << "README.md has no section \"## Your own board\"";
  const std::vector<std::string> commands = blockLines(own, "sh");
  PortLock lock;
  TempDir dir;
  std::unique_ptr<Server> server;
  std::string serverLog, logText;
  std::set<std::string> done;  // what kinds of command ran
  std::vector<std::string> announced;
  int logs = 0;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // A quorvex command that neither makes nor checks the board serves it (its board.conf
    // says where).
    bool serves = command.starts_with("quorvex ") && !command.starts_with("quorvex --new-board ") &&
                  !command.starts_with("quorvex --check ");
    if (serves) {
      if (server) server->stop();
      serverLog = dir.slash() + "log." + std::to_string(++logs);
      server = std::make_unique<Server>(command, dir.path, serverLog);
      ASSERT_TRUE(eventually([&] {
        return readWholeFile(serverLog).find("listening on") != std::string::npos;
      })) << readWholeFile(serverLog);
      done.insert("listen");
      if (command.find("--listen-web") != std::string::npos) {
        int port = 0;
        ASSERT_TRUE(eventually([&] {
          port = RunningListener::portAfter(readWholeFile(serverLog), "web page on ");
          return port > 0;
        }));
        std::string page =
            httpExchange(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                   "\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page.substr(0, 200);
        done.insert("web");
      }
    } else if (command.starts_with("telnet ")) {
      ASSERT_TRUE(server) << "a telnet call before any board was served";
      callWithTelnet(command);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(eventually([&] {
        return readWholeFile(serverLog).find(" quit\n") != std::string::npos;
      })) << readWholeFile(serverLog);
      logText += readWholeFile(serverLog);
      done.insert("telnet");
    } else if (command.starts_with("quorvex ")) {
      std::string out, err;
      ASSERT_EQ(runCommand(command, dir.path, out, err), 0) << out << err;
      if (command.starts_with("quorvex --new-board ")) {
        for (const std::string& line : splitLines(out)) {
          if (line.starts_with("  quorvex ")) announced.push_back(line.substr(2));
        }
        done.insert("new-board");
      }
      if (command.starts_with("quorvex --check ")) {
        EXPECT_NE(out.find("No problems found."), std::string::npos) << out;
        done.insert("check");
      }
    } else {
      ADD_FAILURE() << "the README's \"Your own board\" has a command this test cannot run";
    }
  }
  if (server) {
    server->stop();
    logText += readWholeFile(serverLog);
  }
  for (const char* kind : {"new-board", "check", "listen", "telnet", "web"}) {
    EXPECT_TRUE(done.count(kind)) << "no " << kind << " command in \"Your own board\"";
  }
  // What --new-board says comes next is what the README shows next.
  ASSERT_EQ(announced.size(), 2u);
  for (const std::string& next : announced) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), next), commands.end()) << next;
  }

  // Each log line the README shows of a kind this run wrote has the shape of a real one.
  std::set<std::string> realShapes;
  for (const std::string& line : splitLines(logText)) realShapes.insert(shapeOf(line));
  const std::vector<std::string> shown = blockLines(section(readme, "### The log"), "");
  ASSERT_FALSE(shown.empty()) << "README.md shows no log lines under \"### The log\"";
  int compared = 0;
  for (const std::string& line : shown) {
    std::string shape = shapeOf(line);
    bool kindSeen = std::any_of(realShapes.begin(), realShapes.end(),
                                [&](const std::string& s) { return kindOf(s) == kindOf(shape); });
    if (!kindSeen) continue;
    ++compared;
    EXPECT_TRUE(realShapes.count(shape))
        << "README log line of no real shape: " << line << "\nthe run wrote:\n"
        << logText;
  }
  EXPECT_GE(compared, 5) << logText;
}

TEST(ReadmeBoard, TheReferenceNamesEveryOptionOfHelp) {
  const std::string reference = section(readWholeFile(kReadme), "## Reference");
  ASSERT_FALSE(reference.empty());
  for (const std::string& line : splitLines(kHostUsage)) {
    if (!line.starts_with("  --")) continue;
    // An option's name ends at a blank or the line's end ("  --machine)." is wrapped prose).
    size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", 4);
    if (end != std::string::npos && line[end] != ' ') continue;
    std::string option = line.substr(2, end == std::string::npos ? end : end - 2);
    EXPECT_NE(reference.find("`" + option), std::string::npos)
        << option << " is missing from the README's reference";
  }
}

TEST(ReadmeBoard, TheReferenceListsEveryKeyOfBoardConf) {
  const std::string reference = section(readWholeFile(kReadme), "### board.conf");
  ASSERT_FALSE(reference.empty()) << "README.md has no \"### board.conf\"";
  std::set<std::string> listed;  // the keys in the table's first column
  for (const std::string& line : splitLines(reference)) {
    if (!line.starts_with("| `")) continue;
    std::string column = line.substr(2, line.find(" |", 2) - 2);
    static const std::regex name("`([^`]+)`");
    for (std::sregex_iterator at(column.begin(), column.end(), name), end; at != end; ++at) {
      listed.insert((*at)[1]);
    }
  }
  for (const SettingKey& key : settingKeys()) {
    EXPECT_TRUE(listed.count(key.name))
        << key.name << " (a key of board.conf) is missing from the README's \"### board.conf\"";
  }
  for (const std::string& name : listed) {
    EXPECT_NE(findSettingKey(name), nullptr) << "the README lists " << name << ", no key";
  }
}

}  // namespace
}  // namespace quorvex
