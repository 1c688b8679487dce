// What a board's drop file tells a door about its caller and the caller's line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

enum class DropFormat { Door32Sys, DoorSys, DorInfo };

/// How the caller is connected, as the drop file says.
enum class CommType { Local, Serial, Telnet, Unknown };

/// A calendar date with the year written out (e.g. 2024).
struct CallDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct DropFile {
  DropFormat format = DropFormat::DoorSys;
  CommType commType = CommType::Unknown;
  int socketHandle = -1;  // DOOR32.SYS only: the descriptor the board handed down
  int32_t baud = 0;
  std::string realName;                // the caller's name
  std::string alias;                   // the caller's handle; empty when the board has none
  std::optional<CallDate> lastCalled;  // DOOR.SYS only
  std::optional<int> minutesLeft;      // none: no limit
  bool colour = false;                 // monochrome unless the file says otherwise
  std::optional<int> screenLength;     // DOOR.SYS only
  std::optional<int> node;             // DORINFO: the number in the file's name
};

/// Largest drop file read; anything longer is not a drop file.
inline constexpr size_t kMaxDropFileBytes = 64 * 1024;

/// The name a format is known by, e.g. "DOOR32.SYS".
const char* formatName(DropFormat format);

/// The name the caller goes by: the alias, else the real name.
const std::string& callerHandle(const DropFile& dropFile);

/// Reads drop-file text in the given format; a message names the file as name with a line.
bool parseDropFile(DropFormat format, std::string_view text, const std::string& name,
                   DropFile& dropFile, std::string& error);

/// Reads the drop file at path: its format from its name, else from its first lines.
bool readDropFile(const std::string& path, DropFile& dropFile, std::string& error);

}  // namespace quorvex
