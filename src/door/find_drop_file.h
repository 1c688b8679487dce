// Finding a board's drop file by name: boards write DOOR32.SYS, DOOR.SYS or DORINFOn.DEF in
// whatever letter case they like, often into a directory shared by every node.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/drop_file.h"

namespace quorvex {

/// The format a file name stands for in any letter case: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF
/// (n a node number, or none).
std::optional<DropFormat> formatOfName(std::string_view fileName);

/// The node in a DORINFO file's name: 3 for "DORINFO3.DEF", none for "DORINFO.DEF".
std::optional<int> dorInfoNode(std::string_view fileName);

/// The drop file path stands for: path itself when it is not a directory; in a directory
/// DOOR32.SYS, else DOOR.SYS, else DORINFOn.DEF for node (else DORINFO.DEF). Without a node a
/// directory holding several DORINFO files is an error, as is one name in two letter cases.
bool findDropFile(const std::string& path, std::optional<int> node, std::string& found,
                  std::string& error);

}  // namespace quorvex
