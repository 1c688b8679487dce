/*
 * Plays a visit's caller from a stream. Reads work on whole lines: a line is decoded into keys,
 * and whatever is left of it once the read is satisfied is dropped, so a script gives each prompt
 * its own line. Output goes through put, which flushes after each write. The end of input and a
 * failed write both surface as CallerHangup.
 */
#include "local/scripted_caller.h"

#include "caller/cp437.h"
#include "caller/key_decoder.h"
#include "caller/line_editor.h"
#include "host/host_services.h"

namespace quorvex {

std::string ScriptedCaller::nextLine() {
  std::string line;
  int c;
  while ((c = std::fgetc(input)) != EOF && c != '\n') line += static_cast<char>(c);
  // A last line without a newline still counts: "ab" at the end of the file is returned, and the
  // next call throws.
  if (c == EOF && line.empty()) throw CallerHangup{};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ScriptedCaller::put(std::string_view bytes) {
  // A reader that has gone (a closed pipe) is a caller who hung up.
  if (std::fwrite(bytes.data(), 1, bytes.size(), output) != bytes.size() ||
      std::fflush(output) != 0) {
    throw CallerHangup{};
  }
}

void ScriptedCaller::send(std::string_view bytes) {
  put(utf8 ? cp437TextToUtf8(bytes) : std::string(bytes));
}

void ScriptedCaller::showFile(std::string_view content, bool) {
  put(utf8 ? cp437FileToUtf8(content) : std::string(content));
}

std::string ScriptedCaller::readLine(int maxLength, int mode) {
  std::string line = nextLine();
  LineEditor editor(maxLength, mode);
  std::string_view rest = line;
  while (!rest.empty()) {
    Key key = takeKey(rest);
    rest.remove_prefix(key.bytes.size());
    LineEditor::Step step = editor.feed(key);
    if (step == LineEditor::Step::HungUp) throw CallerHangup{};
    if (step == LineEditor::Step::Done) break;
  }
  // Running out of keys acts as Enter, since the line end was already taken off.
  return editor.text;
}

void ScriptedCaller::waitForEnter() {
  nextLine();
}

char ScriptedCaller::waitForKey(std::string_view keys) {
  // A line with no wanted key in it, or an empty one, is used up and the next is read.
  for (;;) {
    std::string line = nextLine();
    std::string_view rest = line;
    while (!rest.empty()) {
      Key key = takeKey(rest);
      rest.remove_prefix(key.bytes.size());
      if (isHangupKey(key)) throw CallerHangup{};
      if (key.isSequence()) continue;
      if (char chosen = keyInSet(keys, key.byte())) return chosen;
    }
  }
}

void ScriptedCaller::notice(std::string_view text, bool) {
  std::fwrite(text.data(), 1, text.size(), notices);
  std::fputc('\n', notices);
}

}  // namespace quorvex
