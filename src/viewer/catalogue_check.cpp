#include "viewer/catalogue_check.h"

#include <climits>
#include <cstdio>
#include <string>

#include "config/profile_lines.h"
#include "viewer/catalogue.h"

namespace quorvex {
namespace {

/// The forms of a bulletin the host shows and D sends: BASE.ANS and BASE.ASC.
struct Forms {
  bool colour = false;
  bool plain = false;
};

/// The file name's part before its extension.
std::string_view stem(std::string_view name) {
  return name.substr(0, name.find('.'));
}

/// The form of bulletin number this file is to the host: which of BASE.ANS and BASE.ASC
/// (the root name and the number) it is, letter case ignored as the host ignores it.
Forms formOf(std::string_view name, std::string_view prefix, int number) {
  size_t dot = name.find('.');
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  if (!equalsFolded(stem(name), std::string(prefix) + std::to_string(number))) return {};
  return Forms{equalsFolded(extension, ".ANS"), equalsFolded(extension, ".ASC")};
}

/// "A, B and C".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

std::string lastCallText(const UserRecord& user) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", user.lastCallYear + 1900,
                user.lastCallMonth, user.lastCallDay, user.lastCallHour, user.lastCallMinute);
  return text;
}

void add(std::vector<Finding>& findings, FindingKind kind, std::string where, std::string text) {
  findings.push_back(Finding{kind, std::move(where), std::move(text)});
}

/// Where the check finds a bulletin's files: the folder and the name before the number.
struct BulletinPlace {
  std::string folder;  // display directory and the root name's own folders
  std::string prefix;  // the root name's last part
  /// The file's path as a finding shows it.
  std::string pathOf(const std::string& name) const { return escapedAndCut(folder + name); }
};

/// How many bulletins there are in which forms, and which are new, for the summary.
struct BulletinCount {
  int bulletins = 0, both = 0, colourOnly = 0, plainOnly = 0, neither = 0;
  std::vector<std::string> fresh;
};

using FilesByNumber = std::vector<std::vector<const CataloguedFile*>>;

/// The catalogued files by bulletin number; those numbered above the highest bulletin or
/// below zero become findings instead.
FilesByNumber filesByNumber(const CatalogueFindings& found, const BulletinPlace& place,
                            std::vector<Finding>& findings) {
  FilesByNumber byNumber(kHighestBulletin + 1);
  for (const CataloguedFile& file : found.files) {
    if (file.number > kHighestBulletin) {
      // Numbers too long for an int read as INT_MAX; their digits say more than that value.
      std::string number = file.number == INT_MAX
                               ? "its number is far"
                               : "its number, " + std::to_string(file.number) + ", is";
      add(findings, FindingKind::NumberTooHigh, place.pathOf(file.name),
          number + " above the highest bulletin number, " + std::to_string(kHighestBulletin) +
              ": every caller's run ends at start-up with \"Bulletin number exceeds max\"");
    } else if (file.number < 0) {
      add(findings, FindingKind::NegativeNumber, place.pathOf(file.name),
          "its number, " + std::to_string(file.number) +
              ", is negative, so the catalogue skips this file");
    } else {
      byNumber[file.number].push_back(&file);
    }
  }
  return byNumber;
}

/// What a bulletin's files are to the host: the forms it opens and the names that count for
/// the bulletin without being opened.
struct BulletinFiles {
  Forms forms;
  std::vector<std::string> names, unused;
  bool sameStem = false;  // a file has the name the host opens, in another extension
};

/// Looks at each of bulletin number's files as the host would open it; an unreadable form is
/// a finding.
BulletinFiles bulletinFiles(RunState& state, const BulletinPlace& place, int number,
                            const std::vector<const CataloguedFile*>& files,
                            std::vector<Finding>& findings) {
  // The search already found every file the host could open for this number: looking
  // each form up again would read the directory once more per missing form.
  BulletinFiles found;
  for (const CataloguedFile* file : files) {
    found.names.push_back(escapedAndCut(file->name));
    if (equalsFolded(stem(file->name), place.prefix + std::to_string(number))) {
      found.sameStem = true;
    }
    Forms form = formOf(file->name, place.prefix, number);
    if (form.colour || form.plain) {
      // Opened as the host opens it for a caller, confined to the display directory.
      InsideFile opened =
          state.files.openInside(state.hostData.displayDirectory, place.folder + file->name);
      if (opened.kind == InsideFile::Unreadable) {
        add(findings, FindingKind::Unreadable, place.pathOf(file->name),
            "cannot read bulletin " + std::to_string(number) +
                ": permission denied, so the host can neither show nor send this file");
      } else if (opened.kind == InsideFile::Outside) {
        add(findings, FindingKind::LinksOut, place.pathOf(file->name),
            "bulletin " + std::to_string(number) + " links out of the display directory" +
                (opened.leadsTo.empty() ? "" : ", to " + escapedAndCut(opened.leadsTo)) +
                ", so the host never shows nor sends this file");
      }
    }
    found.forms.colour = found.forms.colour || form.colour;
    found.forms.plain = found.forms.plain || form.plain;
    if (!form.colour && !form.plain) found.unused.push_back(escapedAndCut(file->name));
  }
  return found;
}

/// The findings of a bulletin the host cannot open under any of its files' names.
void checkUnopenedBulletin(const BulletinFiles& files, const std::string& where,
                           const std::string& opened, int number, std::vector<Finding>& findings) {
  // The first file is the finding's place; the text names the others that join it.
  const std::vector<std::string> others(files.names.begin() + 1, files.names.end());
  const std::string makes =
      others.empty() ? "makes" : "together with " + listed(others) + ", makes";
  if (files.sameStem) {
    add(findings, FindingKind::OtherFormOnly, where,
        "bulletin " + std::to_string(number) + " exists only as " + listed(files.names) +
            ": the host shows and D sends only " + opened);
  } else if (number == 0) {
    add(findings, FindingKind::NameNotOpenable, where,
        makes +
            " bulletin 0, which no caller can read, and D with 0 says \"Bulletin "
            "file for '0' not found!\"");
  } else {
    add(findings, FindingKind::NameNotOpenable, where,
        makes + " bulletin " + std::to_string(number) + ", but the host opens it as " + opened +
            ": callers who choose " + std::to_string(number) +
            " see nothing, and D says \"Bulletin file for '" + std::to_string(number) +
            "' not found!\"");
  }
}

/// The findings of a bulletin the host opens: files that count for it but are never shown,
/// and bulletin 0, which only D sends.
void checkOpenedBulletin(const BulletinFiles& files, const BulletinPlace& place,
                         const std::string& where, const std::string& opened, int number,
                         std::vector<Finding>& findings) {
  if (!files.unused.empty()) {
    const std::vector<std::string> rest(files.unused.begin() + 1, files.unused.end());
    add(findings, FindingKind::FileNeverShown, escapedAndCut(place.folder) + files.unused.front(),
        (rest.empty() ? "counts" : "this file and " + listed(rest) + " count") + " for bulletin " +
            std::to_string(number) +
            " (and whether it is new), but the host never shows or sends " +
            (files.unused.size() > 1 ? "them" : "it") + ": it opens " + opened);
  }
  if (number == 0) {
    add(findings, FindingKind::BulletinZero, where,
        "bulletin 0 is never shown at the menu or in sequence; only D with 0 sends it");
  }
}

/// Counts bulletin number (never 0, which no caller is shown) by the forms it has.
void countBulletin(BulletinCount& count, const Forms& forms, bool isNew, int number) {
  ++count.bulletins;
  if (forms.colour && forms.plain) {
    ++count.both;
  } else if (forms.colour) {
    ++count.colourOnly;
  } else if (forms.plain) {
    ++count.plainOnly;
  } else {
    ++count.neither;
  }
  if (isNew) count.fresh.push_back(std::to_string(number));
}

/// The summary lines: how many bulletins in which forms and, after --last-call, which are new.
void addSummary(const RunState& state, const BulletinCount& count, bool lastCallGiven,
                std::vector<Finding>& findings) {
  const std::string pattern =
      escapedAndCut(state.hostData.displayDirectory + state.RootName + "*.A*");
  if (count.bulletins == 0) {
    add(findings, FindingKind::Summary, "",
        "no bulletins: no file numbered 1 to 998 matches " + pattern);
  } else {
    std::string text = std::to_string(count.bulletins) +
                       (count.bulletins == 1 ? " bulletin" : " bulletins") + " (" + pattern +
                       "): " + std::to_string(count.both) + " in both forms, " +
                       std::to_string(count.colourOnly) + " colour only (.ANS), " +
                       std::to_string(count.plainOnly) + " plain only (.ASC)";
    if (count.neither > 0) text += ", " + std::to_string(count.neither) + " in neither";
    add(findings, FindingKind::Summary, "", text);
  }
  if (lastCallGiven) {
    std::string since = "since the last call, " + lastCallText(state.hostData.user);
    add(findings, FindingKind::Summary, "",
        count.fresh.empty() ? "no bulletin is new " + since
                            : "new " + since + ": " + listed(count.fresh));
  }
}

}  // namespace

void checkCatalogue(RunState& state, bool lastCallGiven, std::vector<Finding>& findings) {
  CatalogueFindings found;
  buildCatalogue(state, &found);
  const BulletinPlace place{
      state.hostData.displayDirectory + std::string(splitDirectory(state.RootName).first),
      std::string(namePrefix(state.RootName))};
  const FilesByNumber byNumber = filesByNumber(found, place, findings);

  BulletinCount count;
  for (int number = 0; number <= kHighestBulletin; ++number) {
    if (state.table[number] == Absent) continue;
    const BulletinFiles files = bulletinFiles(state, place, number, byNumber[number], findings);
    const std::string where = place.pathOf(byNumber[number].front()->name);
    const std::string shownName = escapedAndCut(place.prefix + std::to_string(number));
    const std::string opened = shownName + ".ANS or " + shownName + ".ASC";
    if (!files.forms.colour && !files.forms.plain) {
      checkUnopenedBulletin(files, where, opened, number, findings);
    } else {
      checkOpenedBulletin(files, place, where, opened, number, findings);
    }
    if (number != 0) countBulletin(count, files.forms, state.table[number] == New, number);
  }
  addSummary(state, count, lastCallGiven, findings);
}

}  // namespace quorvex
