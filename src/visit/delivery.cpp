/*
 * Copies an already open file into a folder under the first free name. The content is read into
 * memory once, so each further name tried writes the same bytes. Creating the file exclusively
 * both tests and claims a name in one step, and only a taken name leads to another try.
 */
#include "visit/delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_services.h"

namespace quorvex {
namespace {

/// Writes all of content to a new file; false when path is taken or the write fails.
bool writeNewFile(const std::string& path, std::string_view content, int& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // One write may take only part of the content, so what was taken is cut off the front until
  // nothing is left.
  while (!content.empty()) {
    ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Saved first, because close and unlink may change errno.
      error = errno;
      close(fd);
      unlink(path.c_str());
      return false;
    }
    content.remove_prefix(static_cast<size_t>(put));
  }
  close(fd);
  return true;
}

}  // namespace

Delivery deliverFile(OpenFile& source, const std::string& name, const std::string& directory) {
  Delivery delivery;
  std::optional<std::string> content = source.readAll();
  if (!content) {
    delivery.notice = "The host could not read " + name + ".";
    return delivery;
  }
  std::string folder = directory;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // With A.ZIP and A.ZIP.1 taken, suffix 2 gives A.ZIP.2; the last name tried ends in .9999.
  for (int suffix = 0; suffix < 10000; ++suffix) {
    std::string target = folder + name + (suffix == 0 ? "" : "." + std::to_string(suffix));
    int error = 0;
    if (writeNewFile(target, *content, error)) {
      delivery.deliveredPath = target;
      delivery.notice =
          formatText("Sent %s (%zu bytes) to %s", name.c_str(), content->size(), target.c_str());
      return delivery;
    }
    if (error != EEXIST) {
      delivery.notice = "The host could not write " + target + ": " + std::strerror(error);
      return delivery;
    }
  }
  delivery.notice = "The host could not find a free name for " + name + " in " + folder;
  return delivery;
}

}  // namespace quorvex
