// Fuzz entry points. libFuzzer drives them through thin wrappers; the corpus replay test
// links the same functions, so every input that once broke something stays a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_services.h"
#include "support/memory_file_system.h"

namespace quorvex::fuzz {

/// Random profile bytes, then random section and key lookups against them.
void fuzzProfileReader(const uint8_t* data, size_t size);
/// A random argument vector scanned to the end of its options.
void fuzzOptionScanner(const uint8_t* data, size_t size);
/// A whole run of the module under the scripted host: fuzzed profile, display-file names
/// and caller input.
void fuzzModuleRun(const uint8_t* data, size_t size);
/// Random board.conf bytes through the board's settings reader.
void fuzzBoardSettings(const uint8_t* data, size_t size);
/// A caller's telnet bytes in reads of random sizes, and the board's data sent back.
void fuzzTelnetCodec(const uint8_t* data, size_t size);
/// A PROXY v1 line after its "PROXY ", then in reads of random sizes.
void fuzzProxyV1(const uint8_t* data, size_t size);
/// A PROXY v2 header after its signature, then in reads of random sizes.
void fuzzProxyV2(const uint8_t* data, size_t size);
/// A DOOR32.SYS drop file.
void fuzzDoor32Sys(const uint8_t* data, size_t size);
/// A DOOR.SYS drop file.
void fuzzDoorSys(const uint8_t* data, size_t size);
/// A DORINFOn.DEF drop file.
void fuzzDorInfo(const uint8_t* data, size_t size);
/// The bytes after a caller's ESC.
void fuzzEscapeSequence(const uint8_t* data, size_t size);
/// A browser connection: a WebSocket handshake and fuzzed frames, or a fuzzed request.
void fuzzWebSocketFrames(const uint8_t* data, size_t size);

/// The board a module-run input describes: its files, its caller, the module's argv and the
/// caller's keys.
struct ModuleRunBoard {
  MemoryFileSystem files;
  HostData hostData;
  std::vector<std::string> argv;
  std::string keys;
};

/// Builds the board of a module-run input (see module_run_fuzz.cpp for its parts).
void readModuleRunInput(std::string_view input, ModuleRunBoard& board);

/// What a broken expectation calls; aborts unless a test installs its own handler.
using FailureHandler = void (*)(const char* what);
void setFailureHandler(FailureHandler handler);
[[noreturn]] void fail(const char* what);

/// Aborts the input through the failure handler when condition is false.
inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

/// Splits input into parts at lines holding just "%%" (the last part runs to the end).
std::vector<std::string_view> splitParts(std::string_view input);

/// Splits text into lines at LF; a final line without LF counts, an empty tail does not.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace quorvex::fuzz
