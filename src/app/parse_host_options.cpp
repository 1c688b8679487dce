#include "app/parse_host_options.h"

#include <algorithm>

#include "app/board_settings.h"
#include "app/form_options.h"
#include "app/setting_keys.h"

namespace quorvex {

HostUsage::operator const std::string&() const {
  static const std::string text =
      std::string(kVisitUsage) + kListenerUsage + kBalancerUsage + kWebUsage + kSshUsage +
      kAccountUsage + kNodeCommandUsage + kDoorUsage +
      "With --input, or when standard input is no terminal, the caller's keys come from\n"
      "that file one line per read, and end of input is a hangup.\n";
  return text;
}

const HostUsage kHostUsage;

bool asks(const ProgramOptions& options, Form form) {
  return options.formsAsked.contains(form);
}

OptionRead parseFormOption(OptionWords& words, HostOptions& options) {
  OptionRead read = parseFormPiece(words, options);
  if (read.form) options.formsAsked.insert(*read.form);
  return read;
}

namespace {

/// The form run when several are asked for that may go together: the first of these, and
/// the caller's visit at this terminal when none is asked for.
constexpr Form kFormsInTurn[] = {Form::Help,     Form::Version,        Form::NewBoard,
                                 Form::Check,    Form::AccountCommand, Form::NodeCommand,
                                 Form::Listener, Form::Login,          Form::Door};

Form chosenForm(const ProgramOptions& options) {
  for (Form form : kFormsInTurn) {
    if (asks(options, form)) return form;
  }
  return Form::Local;
}

}  // namespace

OptionRead parseFormPiece(OptionWords& words, HostOptions& options) {
  OptionRead read = parseProgramOption(words, options);
  if (!read.known) read = parseBoardOption(words, options);
  if (!read.known) read = parseLocalOption(words, options);
  if (!read.known) read = parseListenerOption(words, options);
  if (!read.known) read = parseBalancerOption(words, options);
  if (!read.known) read = parseWebOption(words, options);
  if (!read.known) read = parseSshOption(words, options);
  if (!read.known) read = parseAccountOption(words, options);
  if (!read.known) read = parseNodeCommandOption(words, options);
  if (!read.known) read = parseDoorOption(words, options);
  return read;
}

namespace {

/// The first of the options that do not go together, in the order they are reported.
UsageError checkTogether(const HostOptions& options) {
  for (UsageError error :
       {checkProgramOptions(options), checkBoardOptions(options),
        checkBalancerNeedsListener(options), checkSshOptions(options), checkWebOptions(options),
        checkBalancerOptions(options), checkListenerOptions(options), checkAccountOptions(options),
        checkNodeCommandOptions(options), checkDoorOptions(options)}) {
    if (error) return error;
  }
  return std::nullopt;
}

/// Options that set one thing two ways: either on the command line takes the file's place.
constexpr const char* kSameSetting[][2] = {{"charset", "cp437"}, {"mono", "ansi"}};

bool isOtherWayOfAKey(const std::string& name) {
  for (const auto& pair : kSameSetting) {
    if (name == pair[1]) return findSettingKey(pair[0]) != nullptr;
  }
  return false;
}

bool givenOnCommandLine(const std::string& key, const std::vector<std::string>& given) {
  auto isGiven = [&](const std::string& name) {
    return std::find(given.begin(), given.end(), name) != given.end();
  };
  if (isGiven(key)) return true;
  for (const auto& pair : kSameSetting) {
    if ((key == pair[0] && isGiven(pair[1])) || (key == pair[1] && isGiven(pair[0]))) return true;
  }
  return false;
}

/// Applies the settings the command line did not give; all of them when served, else only
/// those every use of the board reads (where its accounts and files are).
UsageError applySettings(const BoardSettings& file, const std::vector<std::string>& given,
                         bool served, HostOptions& options) {
  // The sysop's account commands log where the board logs, as the board names itself there.
  const bool logs = asks(options, Form::AccountCommand);
  for (const BoardSetting& setting : file.settings) {
    const SettingKey* key = findSettingKey(setting.key);
    const bool logKey = logs && (setting.key == "log" || setting.key == "machine");
    if (givenOnCommandLine(setting.key, given) || !(served || key->everyUse || logKey)) continue;
    std::vector<std::string> words = settingWords(setting);
    if (words.empty()) continue;  // a switch set to no
    std::vector<const char*> argv{"quorvex"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    OptionWords option(static_cast<int>(words.size()) + 1, argv.data(), 1);
    OptionRead read = parseFormOption(option, options);
    if (read.error) return *read.error;
  }
  return std::nullopt;
}

/// Reads the board's board.conf into options where the command line left it: a board served
/// with nothing on its command line but its folder and settings takes them all. With --check,
/// the settings' problems, and what of them does not go together, are kept for the check.
UsageError applyBoardSettings(HostOptions& options, const std::vector<std::string>& given) {
  if (!options.boardDirectory || asks(options, Form::Help) || asks(options, Form::Version)) {
    return std::nullopt;
  }
  std::string folder = *options.boardDirectory;
  if (folder.back() != '/') folder += '/';
  BoardSettings file = loadBoardSettings(folder);
  options.settingsProblems = file.problems;
  bool served = std::all_of(given.begin(), given.end(), [](const std::string& name) {
    return name == "board" || findSettingKey(name) != nullptr || isOtherWayOfAKey(name);
  });
  if (asks(options, Form::Check) && options.settingsProblems.empty() && !file.settings.empty()) {
    HostOptions asServed = options;
    asServed.check = asServed.quiet = false;
    asServed.formsAsked.erase(Form::Check);
    UsageError error = applySettings(file, given, true, asServed);
    if (!error) error = applyBoard(asServed);
    if (!error) error = checkTogether(asServed);
    if (error) {
      options.settingsProblems.push_back(
          {FindingKind::BoardSettings, folder + kBoardSettingsFile, "as served: " + *error});
    }
  }
  return applySettings(file, given, served, options);
}

}  // namespace

std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options) {
  std::vector<std::string> given;  // the options' names without their dashes
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      options.moduleArguments.assign(argv + i + 1, argv + argc);
      break;
    }
    OptionWords words(argc, argv, i);
    if (words.name.starts_with("--")) given.push_back(words.name.substr(2));
    OptionRead read = parseFormOption(words, options);
    if (!read.known) return "unknown option: " + words.argument + " (module options go after --)";
    if (read.error) return read.error;
    i = words.index;
  }
  if (asks(options, Form::NewBoard) && !newBoardStandsAlone(argc, argv)) {
    return std::string("--new-board DIR runs on its own");
  }
  if (UsageError error = applyBoardSettings(options, given)) return error;
  if (UsageError error = applyBoard(options)) return error;
  if (UsageError error = checkTogether(options)) return error;
  options.form = chosenForm(options);
  return std::nullopt;
}

}  // namespace quorvex
