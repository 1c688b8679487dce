/*
 * Fills the run's bulletin table from one directory search. What follows the prefix in each file
 * name is read as a bulletin number, and the file's DOS stamp is compared with the caller's last
 * call to mark that entry New or Old. Entries no file claims stay Absent, which other code tests
 * before using a number.
 */
#include "viewer/catalogue.h"

#include <climits>

namespace quorvex {

BulletinState classifyFileTime(uint16_t dosDate, uint16_t dosTime, const UserRecord& user) {
  // The date packs year, month and day into 7, 4 and 5 bits: 0x5A21 gives 45, 1 and 1, so
  // 2025-01-01. Seconds are dropped, so a file from the very minute of the last call is Old.
  const int file[5] = {1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F, dosTime >> 11,
                       (dosTime >> 5) & 0x3F};
  const int call[5] = {user.lastCallYear + 1900, user.lastCallMonth, user.lastCallDay,
                       user.lastCallHour, user.lastCallMinute};
  for (int i = 0; i < 5; ++i) {
    if (file[i] != call[i]) return file[i] > call[i] ? New : Old;
  }
  return Old;
}

std::string_view namePrefix(std::string_view rootName) {
  size_t cut = rootName.find_last_of("/\\");
  return cut == std::string_view::npos ? rootName : rootName.substr(cut + 1);
}

int leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checking after each digit keeps value far below overflow however long the digits run.
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

int bulletinNumberOf(std::string_view fileName, size_t prefixLength) {
  // With prefix length 4, "NEWS12.ANS" leaves "12.ANS" and gives 12, while "NEWS.ANS" has no
  // digits there and gives 0.
  if (fileName.size() < prefixLength) return 0;
  return leadingNumber(fileName.substr(prefixLength));
}

std::optional<std::string> buildCatalogue(RunState& state, CatalogueFindings* findings) {
  state.table.fill(Absent);
  std::optional<std::string> tooHigh;
  size_t prefixLength = namePrefix(state.RootName).size();
  std::string pattern = state.hostData.displayDirectory + state.RootName + "*.A*";
  for (const FoundFile& file : state.files.search(pattern)) {
    int number = bulletinNumberOf(file.name, prefixLength);
    if (findings != nullptr) findings->files.push_back({file.name, number});
    if (number > kHighestBulletin) {
      if (findings == nullptr) return file.name;
      if (!tooHigh) tooHigh = file.name;
      continue;
    }
    // A negative number would index before the table.
    if (number < 0) continue;
    // Any of a bulletin's files being newer makes it new, whichever the search yields last.
    if (state.table[number] != New) {
      state.table[number] = classifyFileTime(file.dosDate, file.dosTime, state.hostData.user);
    }
  }
  return tooHigh;
}

}  // namespace quorvex
