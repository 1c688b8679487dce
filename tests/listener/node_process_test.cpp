// Starting a node: exactly the handed descriptors reach it, each at its fixed number, with
// the words on its command line as they were; nothing else the listener holds goes along.
#include "listener/node_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quorvex {
namespace {

/// The words of this process's command line.
std::vector<std::string> commandLine() {
  std::ifstream in("/proc/self/cmdline");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

/// Started as a node (this test program exec'd by the starter): writes each open descriptor
/// with its device and inode, then the command line's words, to the connection, and ends
/// before the tests run.
const bool kRanAsNode = [] {
  std::vector<std::string> words = commandLine();
  if (words.size() < 2 || words[1] != kNodeRoleOption) return false;
  std::string report;
  DIR* fds = opendir("/proc/self/fd");
  int own = dirfd(fds);
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    struct stat info;
    if (fstat(std::atoi(entry->d_name), &info) != 0) continue;
    report += std::string("fd ") + entry->d_name + " " + std::to_string(info.st_dev) + ":" +
              std::to_string(info.st_ino) + "\n";
  }
  closedir(fds);
  for (const std::string& word : words) report += "word [" + word + "]\n";
  [[maybe_unused]] ssize_t sent = write(handed::kConnection, report.data(), report.size());
  _exit(0);
}();

/// fd moved to 20 or above, out of the way of the fixed numbers.
int moveHigh(int& fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 20);
  close(fd);
  return fd = high;
}

std::string identity(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return "?";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

TEST(NodeProcess, ExactlyTheHandedDescriptorsReachTheNodeAtTheirNumbers) {
  ASSERT_FALSE(kRanAsNode);
  int connection[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, connection), 0);
  int request[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, request), 0);
  int logPipe[2];
  ASSERT_EQ(pipe2(logPipe, O_CLOEXEC), 0);
  // Not close-on-exec, as a descriptor the listener inherited may be: it still stays behind.
  int inherited[2];
  ASSERT_EQ(pipe(inherited), 0);
  for (int* fd :
       {&connection[0], &connection[1], &request[0], &request[1], &logPipe[0], &logPipe[1]}) {
    ASSERT_GE(moveHigh(*fd), 0);
  }
  // The node's connection sits where its log goes and the other way round, so the moves
  // must not overwrite one before it is moved.
  int atLog = fcntl(connection[1], F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(atLog, 0);
  ASSERT_EQ(dup3(connection[1], handed::kLog, O_CLOEXEC), handed::kLog);
  ASSERT_EQ(dup3(logPipe[1], handed::kConnection, O_CLOEXEC), handed::kConnection);
  NodeStarter starter;
  ASSERT_TRUE(starter.usable());

  NodeHandover handover;
  handover.role = NodeRole::Web;
  handover.words = {"", "two words", "--help"};
  handover.connection = handed::kLog;
  handover.log = handed::kConnection;
  handover.request = request[1];
  pid_t pid = starter.start(handover);
  ASSERT_GT(pid, 0);
  const std::map<int, std::string> expected = {
      {handed::kConnection, identity(atLog)},
      {handed::kLog, identity(logPipe[1])},
      {handed::kRequest, identity(request[1])},
  };
  close(handed::kLog);
  close(handed::kConnection);
  close(atLog);
  close(connection[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(connection[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<size_t>(got));
  }
  std::string wanted;
  for (int fd : {0, 1, 2}) {
    if (identity(fd) != "?") wanted += "fd " + std::to_string(fd) + " " + identity(fd) + "\n";
  }
  for (const auto& [fd, id] : expected) wanted += "fd " + std::to_string(fd) + " " + id + "\n";
  wanted +=
      "word [quorvex]\nword [--node-role]\nword [web]\nword []\nword [two words]\n"
      "word [--help]\n";
  EXPECT_EQ(report, wanted);
  for (int fd : {connection[0], request[0], request[1], logPipe[0], logPipe[1], inherited[0],
                 inherited[1]}) {
    close(fd);
  }
}

}  // namespace
}  // namespace quorvex
