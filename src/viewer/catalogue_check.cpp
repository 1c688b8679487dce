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

}  // namespace

void checkCatalogue(RunState& state, bool lastCallGiven, std::vector<Finding>& findings) {
  CatalogueFindings found;
  buildCatalogue(state, &found);
  const std::string folder =
      state.hostData.displayDirectory + std::string(splitDirectory(state.RootName).first);
  const std::string prefix(namePrefix(state.RootName));
  auto pathOf = [&](const std::string& name) { return escapedAndCut(folder + name); };

  std::vector<std::vector<const CataloguedFile*>> byNumber(kHighestBulletin + 1);
  for (const CataloguedFile& file : found.files) {
    if (file.number > kHighestBulletin) {
      // Numbers too long for an int read as INT_MAX; their digits say more than that value.
      std::string number = file.number == INT_MAX
                               ? "its number is far"
                               : "its number, " + std::to_string(file.number) + ", is";
      add(findings, FindingKind::NumberTooHigh, pathOf(file.name),
          number + " above the highest bulletin number, " + std::to_string(kHighestBulletin) +
              ": every caller's run ends at start-up with \"Bulletin number exceeds max\"");
    } else if (file.number < 0) {
      add(findings, FindingKind::NegativeNumber, pathOf(file.name),
          "its number, " + std::to_string(file.number) +
              ", is negative, so the catalogue skips this file");
    } else {
      byNumber[file.number].push_back(&file);
    }
  }

  int bulletins = 0, both = 0, colourOnly = 0, plainOnly = 0, neither = 0;
  std::vector<std::string> fresh;
  for (int number = 0; number <= kHighestBulletin; ++number) {
    if (state.table[number] == Absent) continue;
    const std::string shownName = escapedAndCut(prefix + std::to_string(number));
    // The search already found every file the host could open for this number: looking
    // each form up again would read the directory once more per missing form.
    Forms forms;
    std::vector<std::string> names, unused;
    bool sameStem = false;
    for (const CataloguedFile* file : byNumber[number]) {
      names.push_back(escapedAndCut(file->name));
      if (equalsFolded(stem(file->name), prefix + std::to_string(number))) sameStem = true;
      Forms form = formOf(file->name, prefix, number);
      if ((form.colour || form.plain) &&
          state.files.statusOf(folder + file->name).kind == PathStatus::Unreadable) {
        add(findings, FindingKind::Unreadable, pathOf(file->name),
            "cannot read bulletin " + std::to_string(number) +
                ": permission denied, so the host can neither show nor send this file");
      }
      forms.colour = forms.colour || form.colour;
      forms.plain = forms.plain || form.plain;
      if (!form.colour && !form.plain) unused.push_back(escapedAndCut(file->name));
    }
    const std::string where = pathOf(byNumber[number].front()->name);
    // The first file is the finding's place; the text names the others that join it.
    const std::vector<std::string> others(names.begin() + 1, names.end());
    const std::string makes =
        others.empty() ? "makes" : "together with " + listed(others) + ", makes";
    const std::string opened = shownName + ".ANS or " + shownName + ".ASC";
    if (!forms.colour && !forms.plain) {
      if (sameStem) {
        add(findings, FindingKind::OtherFormOnly, where,
            "bulletin " + std::to_string(number) + " exists only as " + listed(names) +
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
    } else {
      if (!unused.empty()) {
        const std::vector<std::string> rest(unused.begin() + 1, unused.end());
        add(findings, FindingKind::FileNeverShown, escapedAndCut(folder) + unused.front(),
            (rest.empty() ? "counts" : "this file and " + listed(rest) + " count") +
                " for bulletin " + std::to_string(number) +
                " (and whether it is new), but the host never shows or sends " +
                (unused.size() > 1 ? "them" : "it") + ": it opens " + opened);
      }
      if (number == 0) {
        add(findings, FindingKind::BulletinZero, where,
            "bulletin 0 is never shown at the menu or in sequence; only D with 0 sends it");
      }
    }
    if (number == 0) continue;
    ++bulletins;
    if (forms.colour && forms.plain) {
      ++both;
    } else if (forms.colour) {
      ++colourOnly;
    } else if (forms.plain) {
      ++plainOnly;
    } else {
      ++neither;
    }
    if (state.table[number] == New) fresh.push_back(std::to_string(number));
  }

  const std::string pattern =
      escapedAndCut(state.hostData.displayDirectory + state.RootName + "*.A*");
  if (bulletins == 0) {
    add(findings, FindingKind::Summary, "",
        "no bulletins: no file numbered 1 to 998 matches " + pattern);
  } else {
    std::string text = std::to_string(bulletins) + (bulletins == 1 ? " bulletin" : " bulletins") +
                       " (" + pattern + "): " + std::to_string(both) + " in both forms, " +
                       std::to_string(colourOnly) + " colour only (.ANS), " +
                       std::to_string(plainOnly) + " plain only (.ASC)";
    if (neither > 0) text += ", " + std::to_string(neither) + " in neither";
    add(findings, FindingKind::Summary, "", text);
  }
  if (lastCallGiven) {
    std::string since = "since the last call, " + lastCallText(state.hostData.user);
    add(findings, FindingKind::Summary, "",
        fresh.empty() ? "no bulletin is new " + since : "new " + since + ": " + listed(fresh));
  }
}

}  // namespace quorvex
