// One visit of the module, in parts separated by lines holding just "%%":
//   0: the caller: 'M' anywhere for a monochrome terminal, 'S' for a 2400 bps line
//   1: the profile beside the module (/bbs/QUORVEX.INI)
//   2: display directory entries, one per line: "+NAME" dated after the last call,
//      "!NAME" a directory, anything else a file dated before it
//   3: module arguments after argv[0], one per line
//   4: the caller's keys, the rest of the input
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_targets.h"
#include "local/scripted_caller.h"
#include "support/captured_stream.h"
#include "support/memory_file_system.h"
#include "visit/enter_module.h"
#include "visit/standin_host.h"

namespace quorvex::fuzz {
namespace {

constexpr char kModule[] = "/bbs/QUORVEX.EXE";
constexpr char kDisplayDirectory[] = "/dsp/";
constexpr size_t kMostEntries = 256;                     // more only slows each run down
constexpr uint16_t kNewDate = (45 << 9) | (6 << 5) | 2;  // 2025-06-02, after the last call
constexpr uint16_t kOldDate = (45 << 9) | (5 << 5) | 1;  // 2025-05-01, before it

/// Everything written to it is thrown away; opened once for all runs.
FILE* sink() {
  static FILE* file = std::fopen("/dev/null", "w");
  return file;
}

/// A FILE* over a copy of text that the scripted caller reads its keys from.
struct KeyStream {
  explicit KeyStream(std::string_view text) : bytes(text) {
    bytes.push_back('\0');  // fmemopen wants room even for an empty script
    file = fmemopen(bytes.data(), bytes.size() - 1 == 0 ? 1 : bytes.size() - 1, "r");
    if (file != nullptr && text.empty()) std::fgetc(file);  // an empty script is at its end
  }
  ~KeyStream() {
    if (file != nullptr) std::fclose(file);
  }
  std::string bytes;
  FILE* file = nullptr;
};

struct Visit {
  ModuleEnd end = ModuleEnd::Returned;
  std::string trace;
  bool inputEnded = false;
};

/// One visit with keys as the caller's input, its trace collected.
Visit visitOnce(FileSystem& files, const HostData& hostData, const std::vector<std::string>& argv,
                std::string_view keys) {
  Visit visit;
  KeyStream keyStream(keys);
  if (keyStream.file == nullptr || sink() == nullptr) fail("no memory streams");
  testing::CapturedStream traceText;
  Trace trace;
  trace.file = traceText.file;
  ScriptedCaller caller(keyStream.file, sink(), sink());
  StandinHost host(caller, files, hostData, trace);
  visit.end = enterModule(host, files, argv);
  visit.trace = traceText.text();
  visit.inputEnded = std::feof(keyStream.file) || std::ferror(keyStream.file);
  return visit;
}

}  // namespace

void readModuleRunInput(std::string_view input, ModuleRunBoard& board) {
  std::vector<std::string_view> parts = splitParts(input);
  parts.resize(5);

  HostData& hostData = board.hostData;
  hostData.displayDirectory = kDisplayDirectory;
  hostData.user = UserRecord{1, 6, 125, 12, 0, kColourTerminal};  // 2025-06-01 12:00
  if (parts[0].find('M') != std::string_view::npos) hostData.user.userFlags = 0;
  if (parts[0].find('S') != std::string_view::npos) hostData.connectionSpeed = 2400;

  MemoryFileSystem& files = board.files;
  files.addFile("/bbs/QUORVEX.INI", std::string(parts[1]));
  std::vector<std::string_view> entries = splitLines(parts[2]);
  if (entries.size() > kMostEntries) entries.resize(kMostEntries);
  for (std::string_view entry : entries) {
    if (entry.starts_with('!')) {
      files.addDirectory(kDisplayDirectory + std::string(entry.substr(1)));
    } else if (entry.starts_with('+')) {
      std::string name(entry.substr(1));
      files.addFile(kDisplayDirectory + name, "new " + name, kNewDate);
    } else {
      files.addFile(kDisplayDirectory + std::string(entry), "old " + std::string(entry), kOldDate);
    }
  }
  board.argv = {kModule};
  for (std::string_view argument : splitLines(parts[3])) {
    board.argv.emplace_back(argument.substr(0, argument.find('\0')));
  }
  board.keys = std::string(parts[4]);
}

void fuzzModuleRun(const uint8_t* data, size_t size) {
  ModuleRunBoard board;
  readModuleRunInput(std::string_view(reinterpret_cast<const char*>(data), size), board);
  FileSystem& files = board.files;
  const HostData& hostData = board.hostData;
  const std::vector<std::string>& argv = board.argv;
  const std::string_view keys = board.keys;

  Visit first = visitOnce(files, hostData, argv, keys);
  std::string lines = "\n" + first.trace;
  const char* last = first.end == ModuleEnd::Returned ? "\nreturn\n" : "\nhangup\n";
  check(lines.ends_with(last), "the trace ends with how the visit ended");
  check(lines.find("\nreturn\n") == lines.rfind("\nreturn\n") &&
            lines.find("\nhangup\n") == lines.rfind("\nhangup\n"),
        "a visit ends once");
  if (first.end == ModuleEnd::HungUp) {
    check(first.inputEnded || keys.find_first_of("\x03\x04") != std::string_view::npos,
          "only the end of input or a hangup key hangs up");
  }
  // Nothing of one run may leak into the next: the same visit again goes the same way.
  Visit second = visitOnce(files, hostData, argv, keys);
  check(second.end == first.end && second.trace == first.trace, "a visit repeats exactly");
}

}  // namespace quorvex::fuzz
