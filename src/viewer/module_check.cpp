#include "viewer/module_check.h"

#include <algorithm>
#include <cctype>

#include "config/options.h"
#include "config/profile_check.h"
#include "config/settings.h"
#include "viewer/catalogue_check.h"

namespace quorvex {
namespace {

/// The check talks to no caller; the steps it runs write nothing while they collect.
struct SilentHost : HostServices {
  void write(std::string_view) override {}
  std::string readLine(int, int) override { return {}; }
  char waitForKey(std::string_view keys) override { return keys.empty() ? '\0' : keys[0]; }
  void runMenuFunction(int, std::string_view) override {}
  void setCursor(int, int) override {}
  void setColour(int) override {}
  void pause(int32_t) override {}
};

/// Notes the arguments from first on, which the option scanner never reads.
void noteUnreadArguments(const std::vector<std::string>& argv, int first, bool afterDashes,
                         std::vector<Finding>& findings) {
  const size_t count = argv.size() - std::min(argv.size(), static_cast<size_t>(first));
  if (count == 0) return;
  std::string text =
      "the module reads no argument after its options, so '" + escapedAndCut(argv[first]) + "'" +
      (count > 1 ? " and the " + std::to_string(count - 1) + " after it are" : " is") +
      " never read";
  text += afterDashes ? " (options end at '--')"
                      : " (options end at the first argument that does not start with - or /)";
  findings.push_back(Finding{FindingKind::ArgumentsNotRead, "", text});
}

/// Scans the module options as the driver does; a bad one is recorded, and like the run the
/// scan stops there. Returns true when -F named the profile.
bool scanOptions(RunState& state, const std::vector<std::string>& argv,
                 std::vector<Finding>& findings) {
  std::vector<const char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  const int argc = static_cast<int>(argv.size());
  OptionScanner scanner;
  bool fromOption = false;
  for (;;) {
    const int before = scanner.optionIndex;
    const int c = nextOption(scanner, argc, pointers.data(), kModuleOptions);
    if (c == -1) {
      // The scan took a "--" when it stepped over one argument without returning an option.
      noteUnreadArguments(argv, scanner.optionIndex, scanner.optionIndex == before + 1, findings);
      return fromOption;
    }
    if (applyModuleOption(state, c, scanner.optionArgument)) {
      fromOption = fromOption || std::toupper(c) == 'F';
      continue;
    }
    const char letter = static_cast<char>(scanner.lastOption);
    const std::string argument = escapedAndCut(argv[scanner.optionIndex - 1]);
    std::string text = std::toupper(static_cast<unsigned char>(letter)) == 'F'
                           ? "the module option -F in '" + argument + "' has no path after it"
                           : "'" + escapedAndCut(std::string(1, letter)) +
                                 "' in the module argument '" + argument +
                                 "' is no module option (they are -F PATH, -M and -N)";
    findings.push_back(Finding{FindingKind::ModuleOption, "",
                               text + ": every run ends at once with \"Option not recognized: "
                                      "'?'\"; the options after it are not read"});
    return fromOption;
  }
}

}  // namespace

std::vector<Finding> checkModule(FileSystem& files, const HostData& hostData,
                                 const std::vector<std::string>& argv, bool lastCallGiven) {
  std::vector<Finding> findings;
  SilentHost host;
  HostData colourData = hostData;
  colourData.user.userFlags |= kColourTerminal;
  RunState colour(host, colourData, files);
  if (!argv.empty()) colour.profilePath = replaceExtension(argv[0], ".INI");
  bool fromOption = scanOptions(colour, argv, findings);

  checkSettings(colour, files, colourData, fromOption, findings);
  checkCatalogue(colour, lastCallGiven, findings);
  orderFindings(findings);
  return findings;
}

}  // namespace quorvex
