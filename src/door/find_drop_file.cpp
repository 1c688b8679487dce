/*
 * Resolves a path to a single drop file by looking at names only, never at contents. A path that
 * is no directory is taken as it stands; a directory is listed, sorted and searched for one format
 * after another, with the node number deciding among DORINFO files. The helpers share a
 * convention: false means error is set and the search ends, while true with found still empty
 * means nothing matched and the next format may be tried.
 */
#include "door/find_drop_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "config/profile_lines.h"

namespace quorvex {

namespace {

constexpr std::string_view kDorInfoStart = "DORINFO";
constexpr std::string_view kDorInfoEnd = ".DEF";

/// The digits between DORINFO and .DEF, if the name is a DORINFO file's.
std::optional<std::string_view> dorInfoDigits(std::string_view fileName) {
  // The length test comes first because the subtraction below would wrap around for a shorter
  // name. "DORINFO.DEF", at 11 characters, is the shortest that passes and gives empty digits.
  if (fileName.size() < kDorInfoStart.size() + kDorInfoEnd.size() ||
      !equalsFolded(fileName.substr(0, kDorInfoStart.size()), kDorInfoStart) ||
      !equalsFolded(fileName.substr(fileName.size() - kDorInfoEnd.size()), kDorInfoEnd)) {
    return std::nullopt;
  }
  std::string_view digits = fileName.substr(
      kDorInfoStart.size(), fileName.size() - kDorInfoStart.size() - kDorInfoEnd.size());
  // Four digits at most keep the number dorInfoNode builds at 9999 or less, so its int cannot
  // overflow.
  if (digits.size() > 4) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The view points into fileName and is valid only as long as that text. An empty view means a
  // DORINFO file without a number, unlike nullopt, which means another kind of name.
  return digits;
}

/// Picks the one name among candidates; none or an error when there are several.
bool pickOne(const std::string& directory, const std::vector<std::string>& candidates,
             const std::string& what, std::string& found, std::string& error) {
  // Two candidates can differ in letter case alone, such as DOOR.SYS and door.sys on a file system
  // that tells them apart.
  if (candidates.size() > 1) {
    error = directory + ": " + what + " more than once (" + candidates[0] + ", " + candidates[1] +
            "); remove the stale one";
    return false;
  }
  // With no candidate, found is left untouched, so the caller must have cleared it beforehand.
  if (candidates.size() == 1) found = directory + "/" + candidates[0];
  return true;
}

std::vector<std::string> namesOf(const std::vector<std::string>& names, DropFormat format) {
  std::vector<std::string> result;
  for (const std::string& name : names) {
    if (formatOfName(name) == format) result.push_back(name);
  }
  return result;
}

bool findDorInfo(const std::string& directory, const std::vector<std::string>& names,
                 std::optional<int> node, std::string& found, std::string& error) {
  std::vector<std::string> all = namesOf(names, DropFormat::DorInfo);
  // Without a node even DORINFO1.DEF and DORINFO2.DEF are ambiguous, so pickOne below gets one
  // name at most.
  if (!node) {
    if (all.size() > 1) {
      error = directory + ": several DORINFO files (" + all[0] + ", " + all[1] +
              "); name the node (--node N)";
      return false;
    }
    return pickOne(directory, all, "DORINFO", found, error);
  }
  std::vector<std::string> forNode;
  std::vector<std::string> unnumbered;
  for (const std::string& name : all) {
    std::optional<int> named = dorInfoNode(name);
    // Numbers are compared, not spellings: for node 3 both DORINFO3.DEF and DORINFO03.DEF land in
    // forNode, and pickOne then reports them. A file numbered for another node enters neither
    // list.
    if (named == node) forNode.push_back(name);
    if (!named) unnumbered.push_back(name);
  }
  std::string numbered = "DORINFO" + std::to_string(*node) + ".DEF";
  if (!forNode.empty()) return pickOne(directory, forNode, numbered, found, error);
  return pickOne(directory, unnumbered, "DORINFO.DEF", found, error);
}

}  // namespace

std::optional<DropFormat> formatOfName(std::string_view fileName) {
  if (equalsFolded(fileName, "DOOR32.SYS")) return DropFormat::Door32Sys;
  if (equalsFolded(fileName, "DOOR.SYS")) return DropFormat::DoorSys;
  if (dorInfoDigits(fileName)) return DropFormat::DorInfo;
  return std::nullopt;
}

std::optional<int> dorInfoNode(std::string_view fileName) {
  std::optional<std::string_view> digits = dorInfoDigits(fileName);
  if (!digits || digits->empty()) return std::nullopt;
  int node = 0;
  // For "12" node goes from 0 to 1, then to 1 * 10 + 2 = 12.
  for (char c : *digits) node = node * 10 + (c - '0');
  return node;
}

bool findDropFile(const std::string& path, std::optional<int> node, std::string& found,
                  std::string& error) {
  // Plain system calls rather than std::filesystem, whose paths bring the whole of the
  // library's locale code into every image of the program.
  struct stat status {};
  // stat follows links, so a link to a directory is searched like the directory itself.
  if (::stat(path.c_str(), &status) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    found = path;
    return true;
  }
  std::vector<std::string> names;
  DIR* listing = ::opendir(path.c_str());
  if (listing == nullptr) {
    error = path + ": the directory cannot be read: " + std::strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on failure; clearing errno first lets the two be told
  // apart.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Kept before closedir, which may change errno.
  int readError = errno;
  ::closedir(listing);
  if (readError != 0) {
    error = path + ": the directory cannot be read: " + std::strerror(readError);
    return false;
  }
  // Sorted, so that a message about two candidates names the same two every time.
  std::sort(names.begin(), names.end());
  // Trailing slashes are cut so that joined paths and messages hold one separator: "/bbs/node1/"
  // becomes "/bbs/node1".
  std::string directory = path;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  found.clear();
  // The order is the preference: DOOR32.SYS wins over DOOR.SYS when both are there. A duplicate
  // DOOR32.SYS ends the search with an error instead of falling back to DOOR.SYS.
  for (DropFormat format : {DropFormat::Door32Sys, DropFormat::DoorSys}) {
    if (!pickOne(directory, namesOf(names, format), formatName(format), found, error)) {
      return false;
    }
    if (!found.empty()) return true;
  }
  if (!findDorInfo(directory, names, node, found, error)) return false;
  if (!found.empty()) return true;
  error = directory + ": no drop file here (DOOR32.SYS, DOOR.SYS or " +
          (node ? "DORINFO" + std::to_string(*node) + ".DEF" : std::string("DORINFOn.DEF")) + ")";
  return false;
}

}  // namespace quorvex
