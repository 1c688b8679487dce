// Running as a door of another board, as the command line says.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

/// Where a door finds its caller: as the drop file says, or as the board's command line says.
enum class DoorLine { FromDropFile, Stdio, StdioTelnet, Connect };

/// Running as a door of another board.
struct DoorOptions {
  std::optional<std::string> dropFile;  // --door DROPFILE (a file or a directory)
  std::optional<int> node;              // --node N
  DoorLine doorLine = DoorLine::FromDropFile;
  std::string connectHost;  // --connect HOST:PORT
  int connectPort = 0;
};

}  // namespace quorvex
