#include "login/charset_question.h"

namespace quorvex {
namespace {

// A box six columns wide and two rows high: corners and lines in each character set.
constexpr char kCp437Top[] = "\xDA\xC4\xC4\xC4\xC4\xBF";
constexpr char kCp437Bottom[] = "\xC0\xC4\xC4\xC4\xC4\xD9";
constexpr char kUtf8Top[] = "┌────┐";
constexpr char kUtf8Bottom[] = "└────┘";

// UTF-8 first: its box takes as many columns on both rows whatever the terminal makes of it,
// so the code page 437 box after it stays whole in a terminal that reads code page 437.
constexpr char kUtf8Label[] = "  U)TF-8:  ";
constexpr char kCp437Label[] = "      P)C (code page 437):  ";

}  // namespace

std::string charsetSamples() {
  const std::string utf8Indent(sizeof kUtf8Label - 1, ' ');
  const std::string cp437Indent(sizeof kCp437Label - 1, ' ');
  std::string out =
      "Which characters does your terminal show? Pick the box drawn with clean lines:\r\n";
  out += std::string(kUtf8Label) + kUtf8Top + kCp437Label + kCp437Top + "\r\n";
  out += utf8Indent + kUtf8Bottom + cp437Indent + kCp437Bottom + "\r\n";
  return out;
}

Charset askCharset(LineCaller& caller) {
  caller.put(charsetSamples());
  caller.put(kCharsetQuestion);
  char choice = caller.askKey("APU", 'A');
  return choice == 'P' ? Charset::Cp437 : choice == 'U' ? Charset::Utf8 : Charset::Auto;
}

std::string charsetChosenText(Charset charset) {
  switch (charset) {
    case Charset::Cp437:
      return "The board sends you code page 437.";
    case Charset::Utf8:
      return "The board sends you UTF-8.";
    case Charset::Auto:
      break;
  }
  return "The board picks your characters from your terminal's type.";
}

}  // namespace quorvex
