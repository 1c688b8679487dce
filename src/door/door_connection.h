// The caller's line of a door: the board's telnet socket, standard input and output, a
// socket dialled back to the board, or the board's own terminal for a local caller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "door/drop_file.h"
#include "line/line.h"
#include "line/raw_terminal.h"
#include "options/door_options.h"

namespace quorvex {

/// Why a line could not be opened, and the exit status that goes with it: 2 when the drop
/// file or the command line names a line that cannot be (nothing ran), 1 when the system
/// failed us.
struct DoorLineError {
  std::string message;
  int status = 1;
};

/// The caller's line for the visit and what it needs kept open; the door's own descriptor is
/// closed (never shut down: the board may share the connection) and a terminal put back when
/// it goes.
class DoorConnection {
 public:
  DoorConnection() = default;
  ~DoorConnection();
  DoorConnection(const DoorConnection&) = delete;
  DoorConnection& operator=(const DoorConnection&) = delete;

  /// Opens the caller's line, once: the one the command line chose (door.doorLine), else the
  /// drop file's (read from path); colour says how a terminal is put back.
  std::optional<DoorLineError> open(const DropFile& dropFile, const std::string& path,
                                    const DoorOptions& door, bool colour);
  /// The open line; only after open succeeded.
  Line& line() { return *line_; }
  /// True when the caller is at the board's own terminal, in raw mode until the end.
  bool atTerminal() const { return terminal_.active(); }

 private:
  std::optional<DoorLineError> openInheritedSocket(const DropFile& dropFile,
                                                   const std::string& path);
  std::optional<DoorLineError> openTerminal(bool colour);
  std::optional<DoorLineError> dialBoard(const DoorOptions& door);

  std::unique_ptr<Line> line_;
  int ownFd_ = -1;  // closed at the end: an inherited socket, a dialled one, the terminal
  RawTerminal terminal_;
};

}  // namespace quorvex
