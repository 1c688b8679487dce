// A caller's wire bytes in reads of random sizes, each read's data sent back out again.
// The first byte picks the mode; each read starts with a byte giving its length.
#include <string>

#include "fuzz_targets.h"
#include "telnet/telnet_codec.h"

namespace quorvex::fuzz {

void fuzzTelnetCodec(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return;
  bool inherited = input[0] & 1;
  input.remove_prefix(1);
  TelnetCodec codec(inherited ? TelnetMode::Inherited : TelnetMode::Negotiate);
  codec.offer();
  codec.takeQueued();
  // Reads the board's output as a client would, to see it carries exactly the data.
  TelnetCodec nvtReader, binaryReader(TelnetMode::Inherited);
  while (!input.empty()) {
    size_t length = static_cast<unsigned char>(input[0]) + 1;
    input.remove_prefix(1);
    std::string_view read = input.substr(0, length);
    input.remove_prefix(read.size());

    std::string got = codec.decode(read);
    check(got.size() <= read.size(), "data is never more than the bytes that carried it");
    codec.takeQueued();
    check(codec.terminalType().size() <= kTerminalTypeLimit, "the terminal type is bounded");
    for (char c : codec.terminalType())
      check(c > ' ' && c < 0x7f, "the terminal type is printable");
    WindowSize window = codec.windowSize();
    check(window.columns > 1 && window.rows > 1, "the window is never useless");
    if (!codec.fault().empty()) {
      check(codec.decode(read).empty(), "nothing comes after a fault");
      return;
    }

    std::string wire = codec.encode(read);
    bool binary = inherited || codec.sendsBinary();
    std::string back = (binary ? binaryReader : nvtReader).decode(wire);
    check(back == read, "what the board sends arrives as it was");
  }
}

}  // namespace quorvex::fuzz
