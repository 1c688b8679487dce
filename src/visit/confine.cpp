#include "visit/confine.h"

#include "visit/trace.h"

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
      if (!confined.opened.leadsTo.empty())
        confined.reason += ", at " + quoteTrace(confined.opened.leadsTo);
      break;
    case InsideFile::NotRegular:
      confined.reason = unreadableReason(PathStatus::NotRegular);
      break;
    case InsideFile::Unreadable:
      confined.reason = unreadableReason(PathStatus::Unreadable);
      break;
    case InsideFile::Missing:
      confined.reason = unreadableReason(PathStatus::Missing);
      break;
  }
  confined.refusal = "download of " + quoteTrace(path) + " refused: " + confined.reason;
  return confined;
}

}  // namespace quorvex
