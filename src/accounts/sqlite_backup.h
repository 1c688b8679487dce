// A copy of a SQLite account store taken while the board serves from it, through SQLite's
// online backup: a few pages at a time, so a node waiting to write never waits long.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quorvex {

/// How the copy goes: pages per step, the pause between steps that leaves the file to the
/// nodes, and how long it goes on in steps before it takes the rest at once.
struct BackupPace {
  int pagesPerStep = 64;
  std::chrono::milliseconds pause{10};
  std::chrono::seconds stepsFor{60};
};

/// Copies the store at from into a new file to, made here with owner-only access (never
/// readable by others, not for a moment); an existing to is refused and left as it was. The
/// copy is written as to.partial and takes the name to only when whole; one that fails is
/// removed. Why not, or nothing when the copy is whole.
std::optional<std::string> backupSqliteStore(const std::string& from, const std::string& to,
                                             const BackupPace& pace = {});

}  // namespace quorvex
