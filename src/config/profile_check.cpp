/*
 * Compares the profile with what the profile reader takes from it, and reports as findings what
 * will end callers' runs and which lines have no effect. checkSettings drives the work: it reads
 * the profile, then loads the settings twice, once as a colour caller and once as a monochrome
 * one, with failures collected instead of ending the run. The text is scanned into lines and
 * indexed by the places the reader uses, which must happen before the checks, since they compare
 * each line with that index. Findings go onto one shared list in the order they are met, and the
 * colour run's settings are handed back.
 */
#include "config/profile_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "config/profile_keys.h"
#include "config/profile_lines.h"
#include "config/profile_reader.h"
#include "config/profile_scan.h"
#include "config/settings.h"

namespace quorvex {
namespace {

// Folds case so that names compare as the reader compares them. The cast to unsigned char is
// needed because tolower is undefined for negative values, which bytes above 0x7F are where char
// is signed.
std::string lower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

/// Edits (insert, delete, change, swap of neighbours) between two texts.
size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the fewest edits that turn the first i characters of a into the first j of b. The
  // first row and column are the distances from and to an empty text, so the table has one more
  // row and column than the texts have characters.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbours swapped count as one edit, not two changes: "Pormpt" against "Prompt" gives
      // 1. The test on i and j keeps the look two rows and columns back inside the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

/// The profile as the reader sees it, with the places findings point at.
struct ScannedProfile {
  // Starts as the path in the settings; checkSettings replaces it with the path found on disk when
  // there is one, so findings show the name the file really has.
  std::string path;
  std::string text;
  // keyLine holds pointers into this vector, so it must not be changed once index() has run. It
  // stays empty when no profile could be read, and file() then gives an empty place.
  std::vector<ProfileLine> lines;

  std::string where(int number) const { return escapedAndCut(path) + ":" + std::to_string(number); }

  /// The profile as a finding's place, when there is a profile to point at.
  std::string file() const { return lines.empty() ? "" : escapedAndCut(path); }

  /// Index of the header the reader's section search finds, or -1. name is a known section.
  int sectionRead(std::string_view name) const {
    // The result is an index into lines, not a line number: the number to show is
    // lines[result].number.
    auto found = firstHeader.find(lower(name));
    return found == firstHeader.end() ? -1 : found->second;
  }

  /// The line the reader takes key from in section, or nullptr; both are known names.
  const ProfileLine* keyRead(std::string_view section, std::string_view key) const {
    auto found = keyLine.find(lower(section) + "\n" + lower(key));
    return found == keyLine.end() ? nullptr : found->second;
  }

  /// Finds once where the reader takes each known section and key from, so that a long
  /// profile is not searched again for every line.
  void index() {
    // emplace leaves an entry that is already there, so the first header of a section wins and a
    // repeated one is passed over. Headers of unknown sections get no entry.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != ProfileLineKind::Header) continue;
      if (const char* name = knownSection(lines[i])) {
        firstHeader.emplace(lower(name), static_cast<int>(i));
      }
    }
    for (const ProfileLine& line : lines) {
      if (line.kind != ProfileLineKind::Key || line.header < 0) continue;
      const char* section = knownSection(lines[line.header]);
      if (section == nullptr || sectionRead(section) != line.header) continue;
      for (const ProfileKey& known : profileKeys()) {
        std::string_view value;
        if (equalsFolded(known.section, section) && matchKeyLine(line.text, known.key, value)) {
          keyLine.emplace(lower(section) + "\n" + lower(known.key), &line);
        }
      }
    }
  }

  std::map<std::string, int> firstHeader;             // by lower-case section name
  std::map<std::string, const ProfileLine*> keyLine;  // by "section\nkey", lower case

  /// The known section a header line names, or nullptr.
  static const char* knownSection(const ProfileLine& header) {
    for (const char* name : profileSections()) {
      if (headerNames(header.text, name)) return name;
    }
    return nullptr;
  }

  /// "[Name] (line N)" for the header a line falls under, or "no section".
  std::string sectionOf(const ProfileLine& line) const {
    // line.header is an index into lines, negative for a line above the first header. The number
    // shown comes from the header itself.
    if (line.header < 0) return "no section";
    const ProfileLine& header = lines[line.header];
    return "[" + escapedAndCut(header.name) + "] (line " + std::to_string(header.number) + ")";
  }
};

/// "[A] and [B]": the sections the module reads key from.
std::string sectionsOfKey(std::string_view key) {
  std::string sections;
  // Gives an empty text for a key the module does not know, so checkKeyLine calls it only after it
  // has found the name among the known keys.
  for (const ProfileKey& known : profileKeys()) {
    if (!equalsFolded(known.key, key)) continue;
    if (!sections.empty()) sections += " and ";
    sections += "[" + std::string(known.section) + "]";
  }
  return sections;
}

std::vector<const char*> allKeyNames() {
  std::vector<const char*> names;
  // A key read from two sections is listed twice, which does closestName no harm: an equal
  // distance does not replace the name it already holds.
  for (const ProfileKey& known : profileKeys()) names.push_back(known.key);
  return names;
}

void addNote(std::vector<Finding>& findings, FindingKind kind, std::string where,
             std::string text) {
  // Takes problems as well as notes; the kind alone decides which of the two a finding is.
  findings.push_back(Finding{kind, std::move(where), std::move(text)});
}

/// Notes on one key line: unknown keys, keys the module does not read where they stand,
/// repeated keys and boolean values it does not recognise.
void checkKeyLine(const ScannedProfile& profile, const Settings& settings, FileSystem& files,
                  const ProfileLine& line, std::vector<Finding>& findings) {
  // The tests run from the broadest reason to the narrowest and each one that applies returns, so
  // a line gets at most one finding: a value is looked at only when the module really reads the
  // key from this line.
  const std::string where = profile.where(line.number);
  // A stray line of kilobytes names no key anyone typed: its start is enough to find it.
  constexpr size_t kShownKeyLength = 60;
  // The name is cut before it is escaped, so this cut cannot fall in the middle of a \xNN.
  std::string key = escapedAndCut(line.name.substr(0, kShownKeyLength));
  if (line.name.size() > kShownKeyLength) key += "...";
  // section stays null both for a line above the first header and for one under an unknown
  // section; line.header tells the two apart.
  const char* section = nullptr;
  bool sectionIsRead = false;
  if (line.header >= 0) {
    section = ScannedProfile::knownSection(profile.lines[line.header]);
    sectionIsRead = section != nullptr && profile.sectionRead(section) == line.header;
  }
  const ProfileKey* known = nullptr;
  bool knownAnywhere = false;
  // Two answers come out of one pass: whether the key is known in some section, and its entry for
  // the section this line stands in. The second is needed because one key name can belong to
  // several sections.
  for (const ProfileKey& candidate : profileKeys()) {
    if (!equalsFolded(candidate.key, line.name)) continue;
    knownAnywhere = true;
    if (section != nullptr && equalsFolded(candidate.section, section)) known = &candidate;
  }
  if (!knownAnywhere) {
    // Keys of a section the module never reads belong to someone else: the header's note
    // says enough.
    if (line.header >= 0 && section == nullptr) return;
    std::string text = key + " is no key the module reads";
    if (const char* close = closestName(line.name, allKeyNames())) {
      text += std::string("; did you mean ") + close + "?";
    }
    addNote(findings, FindingKind::UnknownKey, where, text + " (ignored)");
    return;
  }
  // The key is known, but not for this place. Unlike an unknown key, it is reported under an
  // unknown section too, because the name suggests that the line was meant for the module.
  if (known == nullptr) {
    addNote(findings, FindingKind::WrongSection, where,
            key + " stands in " + profile.sectionOf(line) +
                ", where the module does not look for it; it reads " + key + " from " +
                sectionsOfKey(line.name) + " (ignored)");
    return;
  }
  // sectionRead cannot give -1 in the message below: this line's own header names the section, so
  // index() has recorded a header for it.
  if (!sectionIsRead) {
    addNote(findings, FindingKind::WrongSection, where,
            key + " stands under a second [" + section + "] header (line " +
                std::to_string(profile.lines[line.header].number) +
                "); the module reads only the first, at line " +
                std::to_string(profile.lines[profile.sectionRead(section)].number) + " (ignored)");
    return;
  }
  // Lines are told apart by address, so line must be the element of profile.lines itself and not a
  // copy, or the one the reader takes would be reported as its own repeat.
  const ProfileLine* read = profile.keyRead(section, known->key);
  if (read != nullptr && read != &line) {
    addNote(findings, FindingKind::WrongSection, where,
            key + " is given again in [" + section +
                "]; the module reads only the first, at line " + std::to_string(read->number) +
                " (ignored)");
    return;
  }
  // Comes before the value is checked, so that a key the run skips is not also blamed for its
  // value.
  if (known->skippedWithMenuOption && settings.menuForced) {
    addNote(findings, FindingKind::WrongSection, where,
            std::string(known->key) + " is not read: the module option -M keeps the menu");
    return;
  }
  if (known->kind == KeyKind::TrueFalse) {
    bool value = false;
    // Asks the module's own reader instead of judging the text here, so the finding agrees with
    // what a run does. Only the result counts: anything but 0 means the value was not recognised.
    if (profileGetBool(files, settings.profilePath, section, known->key, value,
                       known->flagDefault) != 0) {
      addNote(findings, FindingKind::BoolValue, where,
              key + "=" + escapedAndCut(line.value) +
                  " is neither True/1 nor False/0; the module keeps the default, " +
                  (known->flagDefault ? "True" : "False"));
    }
  }
}

/// Notes on header lines: sections the module never reads, second headers of a section,
/// indented headers and headers without their closing bracket.
void checkHeaderLine(const ScannedProfile& profile, size_t index, std::vector<Finding>& findings) {
  // Takes an index rather than the line, because sectionRead answers in indexes and a repeated
  // header is recognised by having a different one.
  const ProfileLine& line = profile.lines[index];
  const std::string where = profile.where(line.number);
  const std::string name = "[" + escapedAndCut(line.name) + "]";
  switch (line.kind) {
    case ProfileLineKind::Header: {
      const char* known = ScannedProfile::knownSection(line);
      if (known == nullptr) {
        std::string text = name + " is no section the module reads";
        std::vector<const char*> sections(profileSections().begin(), profileSections().end());
        if (const char* close = closestName(line.name, sections)) {
          text += std::string("; did you mean [") + close + "]?";
        }
        addNote(findings, FindingKind::UnknownSection, where, text + " (its keys are ignored)");
      } else if (profile.sectionRead(known) != static_cast<int>(index)) {
        addNote(findings, FindingKind::WrongSection, where,
                name + " appears again; the module reads only the first, at line " +
                    std::to_string(profile.lines[profile.sectionRead(known)].number) +
                    " (the keys below this one are ignored)");
      }
      break;
    }
    case ProfileLineKind::IndentedHeader:
      addNote(findings, FindingKind::IndentedHeader, where,
              name +
                  " is indented, so the profile reader does not see it: a header must start "
                  "in the first column; the lines below still belong to " +
                  profile.sectionOf(line));
      break;
    // Quotes the whole line, as without a closing bracket nothing marks where the name would end.
    case ProfileLineKind::BrokenHeader:
      addNote(findings, FindingKind::BrokenHeader, where,
              "'" + escapedAndCut(line.text) + "' has no closing ']', so it is no section header");
      break;
    default:
      break;
  }
}

/// Where the reader takes a key from, for pointing at it: "file:line", or the file.
std::string keyPlace(const ScannedProfile& profile, const char* section, const char* key) {
  // The line is the one the reader takes, so a repeated key or one in the wrong section is not
  // pointed at. A key that is not set gives the file, or an empty place without a profile.
  if (const ProfileLine* line = profile.keyRead(section, key)) return profile.where(line->number);
  return profile.file();
}

/// What loadSettings met that ends a run, recorded while the loading goes on.
struct CollectedFailures final : SettingsFailures {
  // Returns to loadSettings, so one loading can collect several missing prompts. Any kind other
  // than NoMenuScreen is taken as a missing prompt, with its key as the subject.
  void fail(const SettingsFailure& failure) override {
    if (failure.kind == SettingsFailure::NoMenuScreen) {
      missingMenuPattern = failure.subject;
    } else {
      missingPrompts.push_back(failure.subject);
    }
  }
  std::optional<std::string> missingMenuPattern;  // nothing matched it while AutoRead was off
  std::vector<std::string> missingPrompts;        // prompt keys, in the order they are read
};

/// The settings of one caller's run, loaded without ending at a failure.
struct CheckedRun {
  CheckedRun(const ModuleOptions& options, FileSystem& files, const HostData& hostData)
      : hostData(hostData) {
    // Assigns only the ModuleOptions part of settings: the rest keeps its defaults until
    // loadSettings fills it, even when the caller passes a whole Settings as the options.
    static_cast<ModuleOptions&>(settings) = options;
    loadSettings(settings, files, hostData, failures);
  }
  // Only a reference, so the HostData given must outlive the run; checkSettings keeps both of its
  // copies as locals declared before the runs.
  const HostData& hostData;
  Settings settings;
  CollectedFailures failures;
};

void checkMenuScreen(const ScannedProfile& profile, const CheckedRun& run, FileSystem& files,
                     std::vector<Finding>& findings) {
  const Settings& settings = run.settings;
  const std::string& showFile = settings.ShowFile;
  const std::string where = keyPlace(profile, kGeneralSection, "ShowFile");
  // With ShowFile=MENU this is the display directory followed by "MENU.A*". That is wider than the
  // two forms the host shows, which is why a match alone does not prove that callers see a menu.
  const std::string pattern = run.hostData.displayDirectory + showFile + ".A*";
  const std::string named =
      showFile.empty() ? "ShowFile is not set, and nothing matches " : "nothing matches ";
  if (run.failures.missingMenuPattern) {
    addNote(findings, FindingKind::MenuScreen, where,
            "no menu screen: " + named + escapedAndCut(pattern) +
                "; every caller's run ends with \"File not found\"");
    return;
  }
  // Needs a file that really exists under the reserved name. Without one, an auto-read run falls
  // through to the next test, which reports that nothing matches.
  if (settings.showFileName == kNoMenuFile && showFile == kNoMenuFile &&
      !files.search(pattern).empty()) {
    // The run keeps this name as its mark for "no menu screen", whatever is on disk.
    const std::string mark = std::string("the menu screen is named ") + kNoMenuFile +
                             ", which the module takes to mean it has none: ";
    const std::string ends = "\"File not found: '" + std::string(kNoMenuFile) + "'\"";
    if (settings.AutoRead) {
      addNote(findings, FindingKind::MenuScreenUnused, where,
              mark +
                  "auto-read runs need none, but the module option -M would end every run "
                  "with " +
                  ends + "; give it another name");
    } else {
      addNote(findings, FindingKind::MenuScreenName, where,
              mark + "every caller's run ends with " + ends + "; give it another name");
    }
    return;
  }
  if (settings.showFileName == kNoMenuFile) {
    addNote(findings, FindingKind::MenuScreenUnused, where,
            "no menu screen: " + named + escapedAndCut(pattern) +
                "; auto-read runs need none, but the module option -M would end every run "
                "with \"File not found\"");
    return;
  }
  if (settings.AutoRead) return;  // the menu is never shown
  const std::string base = run.hostData.displayDirectory + settings.showFileName;
  // Becomes true for a form that exists in whatever state. An unreadable or outside one has its
  // own finding by then, so the finding about wrong forms at the end is left for when neither .ANS
  // nor .ASC exists.
  bool shown = false;
  for (const char* form : {".ANS", ".ASC"}) {
    PathStatus status = files.statusOf(base + form);
    if (status.kind == PathStatus::Unreadable) {
      addNote(findings, FindingKind::Unreadable, escapedAndCut(status.foundPath),
              "cannot read the menu screen: permission denied, so callers see no menu");
    } else if (status.kind != PathStatus::Missing) {
      InsideFile opened = files.openInside(run.hostData.displayDirectory, base + form);
      if (opened.kind == InsideFile::Outside) {
        addNote(
            findings, FindingKind::LinksOut, escapedAndCut(status.foundPath),
            "the menu screen links out of the display directory" +
                (opened.leadsTo.empty() ? std::string() : ", to " + escapedAndCut(opened.leadsTo)) +
                ", so callers never see it");
      }
    }
    shown = shown || status.kind != PathStatus::Missing;
  }
  if (shown) return;
  std::string names;
  // Searches again to name what did match: MENU.AVT, for example, fits the pattern but is neither
  // of the two forms shown.
  for (const FoundFile& file : files.search(pattern)) {
    names += (names.empty() ? "" : ", ") + escapedAndCut(file.name);
  }
  addNote(findings, FindingKind::MenuScreenForm, where,
          "the menu screen " + escapedAndCut(settings.showFileName) + " exists only as " + names +
              ": the host shows only " + escapedAndCut(settings.showFileName) + ".ANS or " +
              escapedAndCut(settings.showFileName) + ".ASC, so callers see no menu");
}

void checkPrompts(const ScannedProfile& profile, const char* section, const char* callers,
                  const CollectedFailures& found, std::vector<Finding>& findings) {
  // Past this line the list has at least one entry, which front() below relies on. Prompts are
  // recorded in the order they are read, so the first one missing is the one a caller's run would
  // end at.
  if (found.missingPrompts.empty()) return;
  int header = profile.sectionRead(section);
  std::string where = header >= 0 ? profile.where(profile.lines[header].number) : profile.file();
  std::string text;
  // Without the section every prompt in it is missing, so the section is named instead of a long
  // list of keys.
  if (header < 0) {
    text = std::string("no [") + section + "] section";
  } else {
    text = std::string("[") + section + "] lacks ";
    for (size_t i = 0; i < found.missingPrompts.size(); ++i) {
      text += (i == 0 ? "" : ", ") + found.missingPrompts[i];
    }
  }
  addNote(findings, FindingKind::Prompts, where,
          text + ": every " + callers + " caller's run ends with \"Prompt not defined: '" +
              found.missingPrompts.front() + "'\"");
}

}  // namespace

const char* closestName(std::string_view name, const std::vector<const char*>& known) {
  const char* best = nullptr;
  // One more than the two edits allowed, so a name three edits away is refused and nullptr comes
  // back when nothing is near. As only a smaller distance replaces the best, the first of equally
  // near names wins.
  size_t bestDistance = 3;
  for (const char* candidate : known) {
    // The lengths are compared by adding, since subtracting unsigned sizes would wrap. Skipping
    // here also spares a stray line of kilobytes its huge distance table.
    size_t length = std::string_view(candidate).size();
    // More than two letters longer or shorter is more than two edits away.
    if (name.size() > length + 2 || length > name.size() + 2) continue;
    size_t distance = editDistance(lower(name), lower(candidate));
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// On entry settings needs only the module options, the profile path among them; on return it holds
// what a colour caller's run loads.
void checkSettings(Settings& settings, FileSystem& files, const HostData& hostData,
                   bool pathFromOption, std::vector<Finding>& findings) {
  ScannedProfile profile;
  profile.path = settings.profilePath;
  std::string origin = pathFromOption ? "named by the module option -F"
                                      : "the module's path with .INI for its extension";
  const std::string inUse = "the profile in use (" + origin + ")";
  const char* defaults = ", so every setting takes its default";
  PathStatus status = files.statusOf(settings.profilePath);
  std::optional<std::string> text;
  // Changes only the path shown in findings. Reading still goes through settings.profilePath, as
  // the loading does.
  if (status.kind != PathStatus::Missing) profile.path = status.foundPath;
  if (status.kind == PathStatus::Readable) text = files.readFile(settings.profilePath);
  if (text) {
    addNote(findings, FindingKind::ProfilePath, escapedAndCut(profile.path), inUse);
  } else if (status.kind == PathStatus::Missing) {
    addNote(findings, FindingKind::ProfilePath, escapedAndCut(profile.path),
            inUse + " does not exist" + defaults);
  } else if (status.kind == PathStatus::NotRegular) {
    addNote(findings, FindingKind::Unreadable, escapedAndCut(profile.path),
            inUse + " is not a regular file" + defaults);
  } else {
    addNote(findings, FindingKind::Unreadable, escapedAndCut(profile.path),
            inUse + " cannot be read: permission denied" + defaults);
  }

  // The copies differ only in the colour bit, forced on in one and off in the other, so both kinds
  // of caller are checked whatever the flag was in the host data given.
  HostData colourData = hostData, monoData = hostData;
  colourData.user.userFlags |= kColourTerminal;
  monoData.user.userFlags &= ~kColourTerminal;
  CheckedRun colour(settings, files, colourData), mono(settings, files, monoData);

  // The order matters: the lines are scanned from the text at its final place, and index() keeps
  // pointers into the finished lines. Without a text, lines stays empty and the loop below does
  // nothing, but the menu screen and the prompts are still checked against the defaults.
  if (text) {
    profile.text = std::move(*text);
    profile.lines = scanProfile(profile.text);
    profile.index();
  }
  checkMenuScreen(profile, colour, files, findings);
  checkPrompts(profile, "PromptColor", "colour", colour.failures, findings);
  checkPrompts(profile, "PromptMono", "monochrome", mono.failures, findings);
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    const ProfileLine& line = profile.lines[i];
    if (line.kind == ProfileLineKind::Key) {
      checkKeyLine(profile, colour.settings, files, line, findings);
    } else if (line.kind != ProfileLineKind::Other) {
      checkHeaderLine(profile, i, findings);
    }
  }
  // Left until last because both runs above take their options from settings as it was passed in.
  settings = colour.settings;
}

}  // namespace quorvex
