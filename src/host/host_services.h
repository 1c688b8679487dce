// The services the module uses from the bulletin-board host, and the data the host
// hands over before entry. The module sees nothing else of the host.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

/// The caller's record as the host keeps it.
struct UserRecord {
  uint8_t lastCallDay = 0;
  uint8_t lastCallMonth = 0;
  uint8_t lastCallYear = 0;  // years since 1900
  uint8_t lastCallHour = 0;
  uint8_t lastCallMinute = 0;
  uint32_t userFlags = 0;
};

/// userFlags bit set when the caller's terminal shows colour.
inline constexpr uint32_t kColourTerminal = 2;

/// What the host supplies before entry; unchanged for the whole run.
struct HostData {
  UserRecord user;
  std::string displayDirectory;  // ends with a path separator
  int32_t connectionSpeed = 0;   // bits per second; 0 means a fast line
};

/// Colour bytes of the host's output.
inline constexpr char kErrorColour = '\x01';
inline constexpr char kHighlightColour = '\x03';
inline constexpr char kNormalColour = '\x07';

/// Input modes of readLine.
inline constexpr int kLineAnyText = 0x80;
inline constexpr int kLineDigits = 0x83;

/// Menu functions of the host.
inline constexpr int kShowDisplayFile = 5;
inline constexpr int kSendFile = 32;

/// Thrown by returnToHost and caught only where the host entered the module.
struct ModuleReturn {};

/// Thrown by the host when the caller's line drops during a read.
struct CallerHangup {};

struct HostServices {
  virtual ~HostServices() = default;

  /// Writes bytes as they are; colour bytes, form feed and a final TAB keep their meaning.
  virtual void write(std::string_view bytes) = 0;
  /// Reads a line of at most maxLength characters accepted by mode.
  virtual std::string readLine(int maxLength, int mode) = 0;
  /// Waits for one of keys (letter case ignored) and returns it as it stands in keys.
  virtual char waitForKey(std::string_view keys) = 0;
  /// Runs host menu function 5 (show a display file) or 32 (send a file).
  virtual void runMenuFunction(int function, std::string_view data) = 0;
  /// Places the cursor, 1-based.
  virtual void setCursor(int column, int row) = 0;
  /// Sets a PC text attribute.
  virtual void setColour(int attribute) = 0;
  /// Waits the given number of milliseconds.
  virtual void pause(int32_t duration) = 0;

  /// printf-style output; texts from files or profiles go through write() instead.
  void writeText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Writes one character.
  void writeChar(char c) { write(std::string_view(&c, 1)); }
  /// Ends the module at once, from any depth; the host resumes.
  [[noreturn]] void returnToHost() { throw ModuleReturn{}; }
};

/// printf into a std::string, whatever its length.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// vprintf into a std::string, whatever its length.
std::string formatTextV(const char* format, va_list args);

}  // namespace quorvex
