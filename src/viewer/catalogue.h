// The bulletin catalogue: which bulletin numbers exist, and which changed since the last call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/run_state.h"

namespace quorvex {

/// New when the DOS stamp lies after the caller's previous call (to the minute), else Old.
BulletinState classifyFileTime(uint16_t dosDate, uint16_t dosTime, const UserRecord& user);

/// The part of a root name after its last path separator: what file names begin with.
std::string_view namePrefix(std::string_view rootName);

/// The leading decimal number of text by atoi's rules, saturating at the int range.
int leadingNumber(std::string_view text);

/// The bulletin number a found file stands for: its name after the prefix, read as a number.
int bulletinNumberOf(std::string_view fileName, size_t prefixLength);

/// A file the catalogue looked at, and the number it read from the name.
struct CataloguedFile {
  std::string name;
  int number = 0;
};

/// Every file the catalogue looked at, when it is asked to collect instead of stopping.
struct CatalogueFindings {
  std::vector<CataloguedFile> files;
};

/// Fills the table from the display directory. Stops at the first file numbered 999 or
/// more and gives its name; with findings it records every file, reads on past such files
/// and gives the first. Files whose number is negative are skipped.
std::optional<std::string> buildCatalogue(RunState& state, CatalogueFindings* findings = nullptr);

}  // namespace quorvex
