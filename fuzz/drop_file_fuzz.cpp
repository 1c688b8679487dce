// A board's drop file in one of the three formats: read or refused with a message naming the
// file and a line, never a caller record with line breaks or control bytes in its names.
#include <string>

#include "door/drop_file.h"
#include "fuzz_targets.h"

namespace quorvex::fuzz {
namespace {

/// No line break or control byte but the tab, which boards write as a blank.
bool printable(const std::string& text) {
  for (char c : text) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

void fuzzDropFile(DropFormat format, const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = "/board/node1/" + std::string(formatName(format));
  DropFile dropFile;
  std::string error;
  if (!parseDropFile(format, text, name, dropFile, error)) {
    check(error.starts_with(name), "a refusal names the file");
    check(error.find('\n') == std::string::npos, "a refusal is one line");
    return;
  }
  check(dropFile.format == format, "read as the format asked for");
  check(dropFile.realName.size() <= size && dropFile.alias.size() <= size,
        "names come from the file");
  check(printable(dropFile.realName) && printable(dropFile.alias),
        "names hold no line breaks or control bytes");
  check(!callerHandle(dropFile).empty() || dropFile.realName.empty(), "the handle is a name");
  if (dropFile.minutesLeft) check(*dropFile.minutesLeft >= 0, "no negative time left");
}

}  // namespace

void fuzzDoor32Sys(const uint8_t* data, size_t size) {
  fuzzDropFile(DropFormat::Door32Sys, data, size);
}

void fuzzDoorSys(const uint8_t* data, size_t size) {
  fuzzDropFile(DropFormat::DoorSys, data, size);
}

void fuzzDorInfo(const uint8_t* data, size_t size) {
  fuzzDropFile(DropFormat::DorInfo, data, size);
}

}  // namespace quorvex::fuzz
