/*
 * Looks up one key in one section, reading the file anew on each call. findSection leaves the
 * cursor just after the header, findKey searches on from there, and the two profileGet functions
 * return 0 when they have a value and -1 otherwise.
 */
#include "config/profile_reader.h"

#include <optional>

namespace quorvex {

bool findSection(ProfileCursor& cursor, std::string_view name) {
  std::string_view line;
  while (cursor.next(line)) {
    if (headerNames(line, name)) return true;
  }
  return false;
}

bool findKey(ProfileCursor& cursor, std::string_view key, std::string& value) {
  std::string_view line;
  for (;;) {
    size_t remembered = cursor.position;
    if (!cursor.next(line)) return false;
    if (isSectionHeader(line)) {
      // Puts the header back, so that a later search with this cursor can still see it.
      cursor.position = remembered;
      return false;
    }
    std::string_view found;
    if (matchKeyLine(line, key, found)) {
      value.assign(found);
      return true;
    }
  }
}

int profileGetString(FileSystem& files, std::string_view path, const char* section,
                     std::string_view key, std::string& destination, const char* defaultText) {
  // Set before anything can fail, so each -1 below leaves the default in place; a null defaultText
  // leaves destination as it was.
  if (defaultText != nullptr) destination = defaultText;
  std::optional<std::string> content = files.readFile(path);
  if (!content) return -1;
  ProfileCursor cursor(*content);
  if (section != nullptr && !findSection(cursor, section)) return -1;
  std::string value;
  if (!findKey(cursor, key, value)) return -1;
  destination = std::move(value);
  return 0;
}

int profileGetBool(FileSystem& files, std::string_view path, const char* section,
                   std::string_view key, bool& destination, bool defaultValue) {
  destination = defaultValue;
  std::string value;
  if (profileGetString(files, path, section, key, value) != 0) return -1;
  // Only the start of the value counts: "Trueish" and "10" are both true.
  if (equalsFolded(value.substr(0, 4), "True") || value.starts_with('1')) {
    destination = true;
    return 0;
  }
  if (equalsFolded(value.substr(0, 5), "False") || value.starts_with('0')) {
    destination = false;
    return 0;
  }
  return -1;
}

}  // namespace quorvex
