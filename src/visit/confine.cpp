/*
 * Turns the outcome of FileSystem::openInside into either an open file or a reason fit for the
 * log; whoever calls it branches on opened.kind, and reason stays empty when the file is Opened.
 */
#include "visit/confine.h"

namespace quorvex {

Confinement confineToDirectory(FileSystem& files, std::string_view displayDirectory,
                               std::string_view path) {
  Confinement confined;
  confined.opened = files.openInside(displayDirectory, path);
  switch (confined.opened.kind) {
    case InsideFile::Opened:
      return confined;
    case InsideFile::Outside:
      confined.reason = "it lies outside the display directory";
      // With no known target the reason ends at the directory, without a dangling ", at".
      if (!confined.opened.leadsTo.empty())
        confined.reason += ", at " + callerText(confined.opened.leadsTo);
      break;
    case InsideFile::NotRegular:
      confined.reason = boardText(unreadableReason(PathStatus::NotRegular));
      break;
    case InsideFile::Unreadable:
      confined.reason = boardText(unreadableReason(PathStatus::Unreadable));
      break;
    case InsideFile::Missing:
      confined.reason = boardText(unreadableReason(PathStatus::Missing));
      break;
  }
  return confined;
}

}  // namespace quorvex
