// One option of the host's command line as a form's piece reads it, and the value readers
// every piece shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options/program_options.h"

namespace quorvex {

/// The option at argv[index]: its name, and its value attached ("--name=VALUE") or the next
/// word, taken only when the piece that knows the option asks for it.
struct OptionWords {
  OptionWords(int argc, const char* const* argv, int index);

  int argc;
  const char* const* argv;
  int index;             // of the option, or of the last word its piece took
  std::string argument;  // as written
  std::string name;      // the argument without "=VALUE"
  std::string value;     // after takeValue
  bool attached = false;

  /// Takes the value; false when none is attached and no word follows.
  bool takeValue();
  /// Takes the next two words (whatever is attached); false when fewer follow.
  bool takeTwoWords(std::string& first, std::string& second);
};

/// What a form's piece made of one option: not one of its own, read, or a usage error.
struct OptionRead {
  OptionRead(bool known = true, std::optional<std::string> error = std::nullopt,
             std::optional<Form> form = std::nullopt)
      : known(known), error(std::move(error)), form(form) {}

  bool known;
  std::optional<std::string> error;
  std::optional<Form> form;  // the form the option asks for, when it names one
};

/// An option read that asks for form.
inline OptionRead asksFor(Form form) {
  return {true, std::nullopt, form};
}

/// The answer of a piece to an option another form's piece reads.
inline OptionRead notThisForm() {
  return {false, std::nullopt};
}

/// A whole number from low to high, written in decimal.
bool parseCount(const std::string& text, int low, int high, int& count);

/// Appends the non-empty parts of the comma-separated text to list.
void appendCommaList(const std::string& text, std::vector<std::string>& list);

}  // namespace quorvex
