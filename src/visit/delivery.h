// Delivering a sent file into the download folder of the stand-in host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace quorvex {

struct Delivery {
  std::optional<std::string> deliveredPath;  // nothing when the send failed
  std::string notice;                        // what the caller is told
};

/// Copies source into directory under its own name, or with .1, .2, ... added when that
/// name is taken; never overwrites a file.
Delivery deliverFile(FileSystem& files, std::string_view source, const std::string& directory);

}  // namespace quorvex
