/*
 * Asks for a character set by showing the same box in both encodings at once: on a given terminal,
 * the one matching its encoding draws properly. The answer comes back as a Charset, which
 * charsetChosenText turns into a confirmation.
 */
#include "accounts/charset_question.h"

namespace quorvex {
namespace {

// A box six columns wide and two rows high: corners and lines in each character set.
constexpr char kCp437Top[] = "\xDA\xC4\xC4\xC4\xC4\xBF";
constexpr char kCp437Bottom[] = "\xC0\xC4\xC4\xC4\xC4\xD9";
constexpr char kUtf8Top[] = "┌────┐";
constexpr char kUtf8Bottom[] = "└────┘";

constexpr char kCp437Label[] = "  P)C (code page 437):  ";
constexpr char kUtf8Label[] = "     U)TF-8:  ";

}  // namespace

std::string charsetSamples() {
  // sizeof counts the terminating zero, hence the - 1. The indents, 24 and 14 spaces, replace the
  // labels on the second row so each bottom edge sits under its top.
  const std::string cp437Indent(sizeof kCp437Label - 1, ' ');
  const std::string utf8Indent(sizeof kUtf8Label - 1, ' ');
  std::string out = "\r\nPick the box drawn with clean lines; A)uto lets the board decide.\r\n";
  out += std::string(kCp437Label) + kCp437Top + kUtf8Label + kUtf8Top + "\r\n";
  out += cp437Indent + kCp437Bottom + utf8Indent + kUtf8Bottom + "\r\n";
  return out;
}

Charset askCharset(LineCaller& caller) {
  caller.put(charsetSamples());
  caller.put(kCharsetQuestion);
  char choice = caller.askKey("APU", 'A');
  // Any key but P or U ends as Auto.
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
