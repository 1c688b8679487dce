// Reads single values from a profile: a text of [Section] headers and Key=Value lines.
// Every lookup opens the file, searches it from the top and closes it; nothing is cached.
#pragma once

#include <string>
#include <string_view>

#include "config/profile_lines.h"
#include "host/file_system.h"

namespace quorvex {

/// Moves the cursor just past the first header naming the section; false at the end.
bool findSection(ProfileCursor& cursor, std::string_view name);

/// Finds key before the next section header (left unread); false when it is not there.
bool findKey(ProfileCursor& cursor, std::string_view key, std::string& value);

/// Looks key up in section (nullptr: from the top); 0 when found, -1 otherwise. A default
/// given is copied to destination first; with none a miss leaves destination unchanged.
int profileGetString(FileSystem& files, std::string_view path, const char* section,
                     std::string_view key, std::string& destination,
                     const char* defaultText = nullptr);

/// Looks up a True/1 or False/0 value; 0 when one was recognised, -1 (and the default) else.
int profileGetBool(FileSystem& files, std::string_view path, const char* section,
                   std::string_view key, bool& destination, bool defaultValue);

}  // namespace quorvex
