/*
 * Turns the display directory and the requested path into real paths, then tests by text prefix
 * whether one lies under the other. Both go through the same lookup, so links and ".." are gone
 * before the comparison.
 */
#include "transfer/confine.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "host/real_file_system.h"
#include "standin/trace.h"

namespace quorvex {
namespace {

/// The real path of a board path: letter case folded, then every link resolved.
std::optional<std::string> realPathOf(std::string_view path) {
  std::optional<std::string> located = locatePath(path);
  if (!located) return std::nullopt;
  // Given a null buffer, realpath allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(located->c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool isInside(const std::string& directory, const std::string& file) {
  // The closing slash makes the match end at a component: "/a/disp" becomes "/a/disp/", which
  // "/a/disp/x" passes and "/a/display/x" fails. Root already ends in one.
  std::string prefix = directory == "/" ? directory : directory + "/";
  return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0;
}

Confinement refused(std::string_view path, const std::string& why) {
  return {std::nullopt, "download of " + quoteTrace(path) + " refused: " + why};
}

}  // namespace

Confinement confineToDirectory(std::string_view displayDirectory, std::string_view path) {
  std::optional<std::string> directory = realPathOf(displayDirectory);
  if (!directory) return refused(path, "the display directory cannot be found");
  std::optional<std::string> file = realPathOf(path);
  if (!file) return refused(path, "no such file");
  if (!isInside(*directory, *file))
    return refused(path, "it lies outside the display directory, at " + quoteTrace(*file));
  struct stat info;
  if (stat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return refused(path, "not a regular file");
  return {file, ""};
}

}  // namespace quorvex
