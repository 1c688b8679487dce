// One finding of the board check: what is wrong or worth knowing, and where it comes from.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace quorvex {

/// What a finding is about. Findings are listed in this order: problems, then notes.
enum class FindingKind {
  // Problems: some caller meets a failure message or a bulletin that cannot be shown or sent.
  BoardSettings,  // a line of the host's board.conf: the board is not served at all
  MenuScreen,
  MenuScreenName,
  MenuScreenForm,
  Prompts,
  NumberTooHigh,
  NameNotOpenable,
  OtherFormOnly,
  Unreadable,
  LinksOut,
  ModuleOption,
  // Notes.
  ProfilePath,
  ArgumentsNotRead,
  MenuScreenUnused,
  BoolValue,
  UnknownKey,
  WrongSection,
  UnknownSection,
  IndentedHeader,
  BrokenHeader,
  NegativeNumber,
  FileNeverShown,
  BulletinZero,
  Utf8Text,
  WelcomeScreen,
  Summary,
};

/// True for the kinds that give some caller a failure.
inline bool isProblem(FindingKind kind) {
  return kind <= FindingKind::ModuleOption;
}

/// True for the problems that end a visit with a failure message before the menu or the
/// reader: every run of some caller fails at start-up.
inline bool isStartUpProblem(FindingKind kind) {
  switch (kind) {
    case FindingKind::MenuScreen:
    case FindingKind::MenuScreenName:
    case FindingKind::Prompts:
    case FindingKind::NumberTooHigh:
    case FindingKind::ModuleOption:
      return true;
    default:
      return false;
  }
}

struct Finding {
  FindingKind kind;
  std::string where;  // a file, "file:line", or empty
  std::string text;
};

/// Puts the findings in listing order; those of one kind keep the order they were found in.
inline void orderFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.kind < b.kind; });
}

/// The most bytes of one value a finding shows; a longer one is cut and ends in "...".
inline constexpr size_t kShownValueLength = 160;

/// text with every byte outside printable ASCII written as \xNN, so one finding stays one line,
/// and cut after kShownValueLength bytes, so a stray value of megabytes stays a short line.
std::string escapedAndCut(std::string_view text);

}  // namespace quorvex
