/*
 * Decides whether a file may be sent by comparing real paths, so links and ".." are resolved
 * before the prefix test sees them.
 */
#include "visit/confine.h"

#include "visit/trace.h"

namespace quorvex {
namespace {

bool isInside(const std::string& directory, const std::string& file) {
  // The added slash keeps "/srv/show2/a" from passing as inside "/srv/show"; the root already ends
  // in one. The size test excludes the directory itself.
  std::string prefix = directory == "/" ? directory : directory + "/";
  return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0;
}

Confinement refused(std::string_view path, const std::string& why) {
  return {std::nullopt, why, "download of " + quoteTrace(path) + " refused: " + why};
}

}  // namespace

Confinement confineToDirectory(FileSystem& files, std::string_view displayDirectory,
                               std::string_view path) {
  std::optional<std::string> directory = files.resolvedPath(displayDirectory);
  if (!directory) return refused(path, "the display directory cannot be found");
  std::optional<std::string> file = files.resolvedPath(path);
  if (!file) return refused(path, "no such file");
  if (!isInside(*directory, *file))
    return refused(path, "it lies outside the display directory, at " + quoteTrace(*file));
  if (!files.isRegularFile(*file)) return refused(path, "not a regular file");
  return {file, "", ""};
}

}  // namespace quorvex
