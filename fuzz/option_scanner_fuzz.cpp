// One argument per line (argv[0] first). A first line starting with '#' gives the option
// text instead of the module's own.
#include <cstring>
#include <string>

#include "config/options.h"
#include "fuzz_targets.h"

namespace quorvex::fuzz {
namespace {

bool pointsInto(const char* pointer, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (pointer >= argument.c_str() && pointer <= argument.c_str() + argument.size()) return true;
  }
  return false;
}

}  // namespace

void fuzzOptionScanner(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines = splitLines(input);
  std::string optionText = kModuleOptions;
  if (!lines.empty() && lines[0].starts_with('#')) {
    optionText = lines[0].substr(1);
    lines.erase(lines.begin());
  }
  // Arguments are C texts: each ends at its first NUL, as it would in a real argv.
  std::vector<std::string> arguments;
  for (std::string_view line : lines) arguments.emplace_back(line.substr(0, line.find('\0')));
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  int argc = static_cast<int>(arguments.size());

  size_t budget = 1;  // every call but the last consumes a character or an argument
  for (const std::string& argument : arguments) budget += argument.size() + 1;
  OptionScanner scanner;
  const char* text = optionText.c_str();
  for (size_t calls = 0;; ++calls) {
    check(calls <= budget, "the scan ends");
    int c = nextOption(scanner, argc, argv.data(), text);
    check(scanner.optionIndex >= 1 && scanner.optionIndex <= std::max(argc, 1),
          "the scan stays within the arguments");
    if (c == -1) break;
    if (c == '?') continue;
    const char* known = c == ':' || c == 0 ? nullptr : std::strchr(text, c);
    check(known != nullptr, "only letters of the option text come back");
    if (known[1] == ':') {
      check(scanner.optionArgument != nullptr && pointsInto(scanner.optionArgument, arguments),
            "an option with an argument points into the arguments");
    } else {
      check(scanner.optionArgument == nullptr, "an option without argument has none");
    }
  }
}

}  // namespace quorvex::fuzz
