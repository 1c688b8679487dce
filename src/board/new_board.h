// quorvex --new-board DIR: a working board written into a new or empty folder, for a sysop to
// change into their own.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace quorvex {

/// One file of a new board, by its path inside the board folder.
struct BoardFile {
  std::string_view path;  // e.g. "display/BLT-1.ANS"
  std::string_view bytes;
};

/// The files a new board starts with: profile, menu screen, a welcome bulletin, a README.
std::span<const BoardFile> newBoardFiles();

/// The settings file a new board starts with, beside the files of newBoardFiles().
inline constexpr char kNewBoardSettingsFile[] = "board.conf";

/// Writes a new board into directory (made when missing; refused when it holds anything), its
/// settings file holding settings, and tells out what comes next; problems go to errors. The
/// exit status: 0 written, 1 not.
int writeNewBoard(const std::string& directory, std::string_view settings, FILE* out, FILE* errors);

}  // namespace quorvex
