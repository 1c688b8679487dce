#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "local/scripted_caller.h"
#include "visit/standin_host.h"

namespace quorvex::testing {

time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  // mktime counts years from 1900 and months from 0: March 2024 goes in as tm_year 124 and tm_mon
  // 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 leaves it to mktime to find out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  return mktime(&local);
}

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so the string must be writable and holds the real name
  // only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
  // Open to others, so that a case run as an unprivileged user reaches its files.
  chmod(path.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // chmod follows symbolic links, so links are skipped to leave a target outside the directory
    // alone. A closed subdirectory is opened here before the iterator's next step goes into it.
    if (!it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
  }
  chmod(path.c_str(), 0755);
  std::filesystem::remove_all(path, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content,
                           std::optional<time_t> modified) const {
  std::filesystem::path file = std::filesystem::path(path) / name;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is closed at the end of this statement. The time set below therefore
  // stays, where a later flush would replace it with the current time.
  std::ofstream(file, std::ios::binary) << content;
  chmod(file.c_str(), 0644);
  if (modified) {
    // utimensat takes the access time first and the modification time second; both get the same
    // whole second.
    struct timespec times[2] = {{*modified, 0}, {*modified, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
  return file.string();
}

UserRecord lastCallAt(int year, int month, int day, int hour, int minute) {
  // The year is kept in one byte as an offset from 1900: 1995 becomes 95 and 2024 becomes 124.
  // Years outside 1900 to 2155 do not fit.
  return UserRecord{static_cast<uint8_t>(day),         static_cast<uint8_t>(month),
                    static_cast<uint8_t>(year - 1900), static_cast<uint8_t>(hour),
                    static_cast<uint8_t>(minute),      kColourTerminal};
}

bool VisitResult::contains(const std::string& line) const {
  return std::find(trace.begin(), trace.end(), line) != trace.end();
}

VisitResult visit(FileSystem& files, const HostData& hostData, const std::string& modulePath,
                  const std::vector<std::string>& arguments, const std::string& input,
                  std::optional<std::string> downloadDirectory) {
  CallerStreams streams(input);
  CapturedStream traceText;
  Trace trace;
  trace.file = traceText.file;
  StandinHost host(streams.caller, files, hostData, trace);
  host.downloadDirectory = std::move(downloadDirectory);
  std::vector<std::string> argv{modulePath};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  VisitResult result;
  result.end = enterModule(host, files, argv);
  result.trace = splitLines(traceText.text());
  result.screen = streams.screen.text();
  result.notices = streams.notices.text();
  return result;
}

int runQuorvex(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  return runProgram(QUORVEX_BINARY, arguments, out, err);
}

void execCommand(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  // The pointers borrow from command's strings, so command must outlive the execvp call. execvp
  // also needs the null pointer that ends the list.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (!command.empty()) execvp(argv[0], argv.data());
  // _exit, unlike exit, neither runs the exit handlers inherited from the parent nor writes out
  // its buffered stdio text a second time.
  _exit(127);
}

void execProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  execCommand(command);
}

std::optional<std::string> runProgram(const std::vector<std::string>& command) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execCommand(command);
  }
  // The read below sees the end of the output only when no write end is left open, the parent's
  // own included.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // The pipe is emptied before waitpid, because a child with more output than the pipe holds would
  // block and never exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string& out, std::string& err, bool (*beforeExec)()) {
  // Output goes to files instead of pipes, so the child can write any amount to both streams while
  // the parent simply waits.
  char outName[] = "/tmp/quorvex-out-XXXXXX";
  char errName[] = "/tmp/quorvex-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  pid_t child = fork();
  if (child == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, 0);
    // The hook runs once the descriptors are in place, so a hook that gives up privileges does not
    // cut the child off from output files its new user could not open.
    if (beforeExec != nullptr && !beforeExec()) _exit(126);
    execProgram(program, arguments);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(outFd);
  close(errFd);
  // Reading by name starts at the beginning, whereas outFd shares its file offset with the child
  // and would stand at the end of what was written.
  out = readWholeFile(outName);
  err = readWholeFile(errName);
  unlink(outName);
  unlink(errName);
  // A child killed by SIGKILL (9) gives 137, for example.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // An empty file and one that cannot be opened both give an empty string; callers cannot tell
  // them apart.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": empty lines are kept, but the final line end adds no further
  // entry. A carriage return stays in its line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quorvex::testing
