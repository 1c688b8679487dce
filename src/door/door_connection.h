// The caller's line of a door: the board's telnet socket, standard input and output, a
// socket dialled back to the board, or the board's own terminal for a local caller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "door/drop_file.h"
#include "line/line.h"
#include "line/raw_terminal.h"
#include "options/host_options.h"

namespace quorvex {

/// The line for the visit and what it needs kept open; the door's own descriptor is closed
/// (never shut down: the board may share the connection) and a terminal put back when it goes.
struct DoorConnection {
  DoorConnection() = default;
  ~DoorConnection();
  DoorConnection(const DoorConnection&) = delete;
  DoorConnection& operator=(const DoorConnection&) = delete;

  std::unique_ptr<Line> line;
  int ownFd = -1;  // closed at the end: an inherited socket, a dialled one, the terminal
  RawTerminal terminal;
};

/// Why a line could not be opened, and the exit status that goes with it: 2 when the drop
/// file or the command line names a line that cannot be (nothing ran), 1 when the system
/// failed us.
struct DoorLineError {
  std::string message;
  int status = 1;
};

/// Opens the caller's line: the one the command line chose, else the drop file's (from
/// path); colour says how the terminal is put back.
std::optional<DoorLineError> openDoorLine(const DropFile& dropFile, const std::string& path,
                                          const HostOptions& options, bool colour,
                                          DoorConnection& connection);

}  // namespace quorvex
