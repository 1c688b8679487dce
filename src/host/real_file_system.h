// The file-system layer over the machine's real directories.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace quorvex {

/// Finds the real path for a board path: '\' taken as '/', and each component that does not
/// exist as written matched without regard to letter case. Nothing when a component is missing.
std::optional<std::string> locatePath(std::string_view path);

struct RealFileSystem : FileSystem {
  std::vector<FoundFile> search(std::string_view pattern) override;
  bool isRegularFile(std::string_view path) override;
  bool isRegularFileAsNamed(std::string_view path) override;
  std::optional<std::string> readFile(std::string_view path) override;
  PathStatus statusOf(std::string_view path) override;

 protected:
  InsideFile openBelow(std::string_view folder, std::string_view below) override;
};

}  // namespace quorvex
