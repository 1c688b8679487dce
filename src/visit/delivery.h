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

/// Copies the open file source into directory under name (its own), or with .1, .2, ... added
/// when that name is taken; never overwrites a file.
Delivery deliverFile(OpenFile& source, const std::string& name, const std::string& directory);

}  // namespace quorvex
