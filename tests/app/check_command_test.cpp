// quorvex --check on real boards: each broken profile or display directory gives its finding,
// problems first, and the exit status tells whether any caller would meet a problem.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/parse_host_options.h"
#include "host/real_file_system.h"
#include "support/test_support.h"
#include "support/trace_lines.h"
#include "support/unprivileged.h"
#include "viewer/module_check.h"

namespace quorvex {
namespace {

using testing::localTime;
using testing::runQuorvex;
using testing::runQuorvexUnprivileged;
using testing::splitLines;
using testing::TempDir;
using testing::whyNotUnprivileged;

/// Every colour prompt.
std::string fullColour() {
  // Takes five lines: the header and its four prompts. The line numbers expected in the cases
  // below count on that.
  return "[PromptColor]\r\nMenu=m\r\nMenuNX=mx\r\nAuto=a\r\nAutoNX=ax\r\n";
}

/// A profile that is sound; cases add or leave out one thing.
std::string profile(const std::string& general = "", const std::string& colour = fullColour(),
                    const std::string& rest = "") {
  return "[General]\r\nShowFile=MENU\r\n" + general + colour +
         "[PromptMono]\r\nMenu=m\r\nMenuNX=mx\r\nAuto=a\r\nAutoNX=ax\r\n" + rest;
}

/// text with its menu screen named name.
std::string showing(const std::string& name, std::string text) {
  return text.replace(text.find("ShowFile=MENU"), 13, "ShowFile=" + name);
}

// The defaults let a case give just a name, as in {"MENU.ANS"}. The name is relative to disp/ and
// may hold a folder, as in BULL/B-07.ASC.
struct DisplayFile {
  std::string name;
  time_t modified = 0;  // 0: now
  std::string content = "screen\r\n";
};

// One board with the arguments to run it with. Both parameterised tests below use each case: the
// first compares line and status, the second ignores them and compares the check with real visits.
struct CheckCase {
  const char* what;
  std::string profile;  // QUORVEX.INI beside the module; empty: there is none
  std::vector<DisplayFile> display;
  std::vector<std::string> hostArguments;
  // {dir} is filled in here and in line, but not in hostArguments, which are passed on as they
  // stand.
  std::vector<std::string> moduleArguments;
  std::string line;  // a line the check must print; {dir} stands for the board's directory
  // Belongs to the whole board and not to the line. A case about a note can expect 1 when the same
  // board also has a problem: without any profile, for example, the note says so, and the missing
  // menu screen and prompts are problems.
  int status;
};

// GoogleTest finds this function through the namespace of CheckCase, so it must stay in the same
// one. It makes the test's parameter readable as the case's title.
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << '"' << c.what << '"';
}

// The smallest board without a problem: a menu screen and bulletin 1 in both forms. Cases that
// expect a problem can thus put it down to what they add or leave out.
const std::vector<DisplayFile> kBoard = {{"MENU.ANS"}, {"BLT-1.ANS"}, {"BLT-1.ASC"}};

// Adds to the sound board without replacing anything: boardWith({{"BLT-5.A01"}}) gives four files.
// A case that needs a screen to be missing has to list its files itself.
std::vector<DisplayFile> boardWith(std::vector<DisplayFile> extra) {
  extra.insert(extra.end(), kBoard.begin(), kBoard.end());
  return extra;
}

/// A board in a temporary directory: the module QUORVEX.EXE with its profile, and disp/.
struct Board {
  // Writes the profile and the display files, but no QUORVEX.EXE: check() passes only its path,
  // from which the profile's place is derived. An empty profileText leaves the profile out
  // altogether, which is not the same as an empty file.
  explicit Board(const std::string& profileText, const std::vector<DisplayFile>& display) {
    if (!profileText.empty()) dir.write("QUORVEX.INI", profileText);
    // Created even when display is empty, because a --display-dir that does not exist ends the run
    // as a usage error with status 2.
    std::filesystem::create_directory(dir.slash() + "disp");
    for (const DisplayFile& file : display) {
      // A modified time of 0 becomes nullopt, which leaves the file with the time of writing. The
      // first second of 1970 can therefore not be asked for.
      dir.write("disp/" + file.name, file.content,
                file.modified == 0 ? std::nullopt : std::optional<time_t>(file.modified));
    }
  }

  /// Runs quorvex --check on the board (as an unprivileged user with unprivileged); the
  /// output's lines in lines.
  int check(const std::vector<std::string>& hostArguments,
            const std::vector<std::string>& moduleArguments) {
    // Host options come first, and the module's follow "--". With {"--mono"} and {"-M"} the words
    // end in --mono -- -M. Without module arguments the "--" is left out as well.
    std::vector<std::string> arguments{"--check", "--display-dir", dir.slash() + "disp", "--module",
                                       dir.slash() + "QUORVEX.EXE"};
    arguments.insert(arguments.end(), hostArguments.begin(), hostArguments.end());
    if (!moduleArguments.empty()) {
      arguments.push_back("--");
      arguments.insert(arguments.end(), moduleArguments.begin(), moduleArguments.end());
    }
    std::string out;
    int status = unprivileged ? runQuorvexUnprivileged(arguments, out, err)
                              : runQuorvex(arguments, out, err);
    // Replaces the lines of the run before, as err is replaced too. A test that compares two runs
    // has to copy what it needs in between.
    lines = splitLines(out);
    return status;
  }

  std::string place(std::string text) const {
    // 5 is the length of "{dir}". The search starts again from the front after each replacement,
    // so it ends only because the directory's path does not contain the mark itself.
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path);
    return text;
  }

  TempDir dir;
  // Standard output of the last check(), one element for each line.
  std::vector<std::string> lines;
  std::string err;
  bool unprivileged = false;  // root reads files whatever their mode
};

// Puts a line feed after each line, the last one included. A search text that ends in "\n" thereby
// also proves that the finding ends there.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each case is run by both TEST_P bodies, and each of them builds its own board, so nothing
// carries over from one to the other.
class CheckFinds : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckFinds, TheFindingAndTheExitStatus) {
  const CheckCase& c = GetParam();
  Board board(c.profile, c.display);
  std::vector<std::string> moduleArguments;
  for (const std::string& argument : c.moduleArguments) {
    moduleArguments.push_back(board.place(argument));
  }
  EXPECT_EQ(board.check(c.hostArguments, moduleArguments), c.status) << joined(board.lines);
  // Findings belong on standard output. Even a board full of problems must leave standard error
  // empty, since that is where usage errors go.
  EXPECT_EQ(board.err, "");
  const std::string expected = board.place(c.line);
  // Compares whole lines, so a changed word or an added ending fails the case. Other findings may
  // stand beside the expected one, which lets a board have several.
  EXPECT_NE(std::find(board.lines.begin(), board.lines.end(), expected), board.lines.end())
      << "expected: " << expected << "\ngot:\n"
      << joined(board.lines);
}

// The check and the run agree: the check reports a start-up problem exactly when a colour or
// a monochrome caller's visit ends with a failure message before the menu or the reader.
TEST_P(CheckFinds, AStartUpProblemExactlyWhenAVisitEndsAtStartUp) {
  const CheckCase& c = GetParam();
  Board board(c.profile, c.display);
  // Runs the case's host options through the real parser within the test's own process, so that
  // --mono or --last-call mean the same here as in a run of the program.
  std::vector<std::string> hostArguments{"quorvex", "--display-dir", board.dir.slash() + "disp"};
  hostArguments.insert(hostArguments.end(), c.hostArguments.begin(), c.hostArguments.end());
  std::vector<const char*> pointers;
  // The pointers lead into the strings of hostArguments, which must not be changed from here until
  // parsing is done.
  for (const std::string& argument : hostArguments) pointers.push_back(argument.c_str());
  HostOptions options;
  ASSERT_EQ(parseHostOptions(static_cast<int>(pointers.size()), pointers.data(), options),
            std::nullopt);
  std::vector<std::string> moduleArguments;
  for (const std::string& argument : c.moduleArguments) {
    moduleArguments.push_back(board.place(argument));
  }
  const std::string module = board.dir.slash() + "QUORVEX.EXE";
  RealFileSystem files;
  // The check and the visits both start from this one value, so they cannot differ in user,
  // display directory or speed.
  HostData hostData{options.user, options.displayDirectory, options.speed};

  // checkModule takes the module's path as the first argument, while visit takes it apart from the
  // others. Both get the same moduleArguments.
  std::vector<std::string> argv{module};
  argv.insert(argv.end(), moduleArguments.begin(), moduleArguments.end());
  bool startUpProblem = false;
  for (const Finding& finding : checkModule(files, hostData, argv, options.lastCallGiven)) {
    // Narrower than asking for any problem. A file numbered 999 ends each run at start-up, but
    // BLT-07.ANS troubles only callers who choose 7, so it must not count here.
    startUpProblem = startUpProblem || isStartUpProblem(finding.kind);
  }
  bool visitEndsAtStartUp = false;
  // A single check covers both kinds of caller, while a visit is made by one. A board without
  // [PromptMono] fails only the monochrome visit, so one failed visit out of the two is enough.
  for (bool colour : {true, false}) {
    HostData caller = hostData;
    // Sets or clears the flag whatever the host options chose. With --mono among them the colour
    // visit still takes place, just as the check still reports missing colour prompts.
    caller.user.userFlags =
        colour ? caller.user.userFlags | kColourTerminal : caller.user.userFlags & ~kColourTerminal;
    testing::VisitResult result = testing::visit(files, caller, module, moduleArguments, "Q\n");
    visitEndsAtStartUp = visitEndsAtStartUp || testing::endsAtStartUp(result.trace);
  }
  // Equality tests both directions: a problem reported although both visits get past start-up
  // fails here, and so does a failed visit the check did not foresee.
  EXPECT_EQ(startUpProblem, visitEndsAtStartUp);
}

// Before and after the last call of 2025-01-01 00:00 in the case about new bulletins, kFresh by a
// single minute. There BLT-1 is old and BLT-2 fresh, and BLT-3 has an old .ANS and a fresh .ASC.
// The expected "2 and 3" shows that one fresh form makes a bulletin new.
const time_t kOld = localTime(2020, 3, 1, 10, 0);
const time_t kFresh = localTime(2025, 1, 1, 0, 1);

// Each case gives title, profile, display files, host arguments, module arguments, expected line
// and status, in that order. Several come in pairs that differ in one thing and so fix where a
// note turns into a problem: a missing menu screen is a note with AutoRead on, but a problem once
// -M brings the menu back. A new kind of finding needs a case here, and the second test then also
// compares it with real visits.
INSTANTIATE_TEST_SUITE_P(
    Boards, CheckFinds,
    ::testing::Values(
        // Problems.
        CheckCase{"menu screen missing",
                  showing("NOPE", profile()),
                  kBoard,
                  {},
                  {},
                  "problem: {dir}/QUORVEX.INI:2: no menu screen: nothing matches "
                  "{dir}/disp/NOPE.A*; every caller's run ends with \"File not found\"",
                  1},
        CheckCase{"menu screen only as .A01",
                  profile(),
                  {{"MENU.A01"}, {"BLT-1.ANS"}},
                  {},
                  {},
                  "problem: {dir}/QUORVEX.INI:2: the menu screen MENU exists only as MENU.A01: "
                  "the host shows only MENU.ANS or MENU.ASC, so callers see no menu",
                  1},
        CheckCase{"-M makes a missing menu screen matter again",
                  profile("AutoRead=True\r\n"),
                  {{"BLT-1.ANS"}},
                  {},
                  {"-M"},
                  "problem: {dir}/QUORVEX.INI:2: no menu screen: nothing matches "
                  "{dir}/disp/MENU.A*; every caller's run ends with \"File not found\"",
                  1},
        CheckCase{"colour prompts missing, checked for a monochrome caller too",
                  profile("", "[PromptColor]\r\nMenuNX=x\r\nAuto=a\r\n"),
                  kBoard,
                  {"--mono"},
                  {},
                  "problem: {dir}/QUORVEX.INI:3: [PromptColor] lacks Menu, AutoNX: every colour "
                  "caller's run ends with \"Prompt not defined: 'Menu'\"",
                  1},
        CheckCase{"no monochrome prompts at all",
                  "[General]\r\nShowFile=MENU\r\n" + fullColour(),
                  kBoard,
                  {},
                  {},
                  "problem: {dir}/QUORVEX.INI: no [PromptMono] section: every monochrome "
                  "caller's run ends with \"Prompt not defined: 'Menu'\"",
                  1},
        CheckCase{"file numbered 999",
                  profile(),
                  boardWith({{"BLT-999.ANS"}}),
                  {},
                  {},
                  "problem: {dir}/disp/BLT-999.ANS: its number, 999, is above the highest "
                  "bulletin number, 998: every caller's run ends at start-up with \"Bulletin "
                  "number exceeds max\"",
                  1},
        CheckCase{"number the host cannot open",
                  profile(),
                  boardWith({{"BLT-07.ANS"}, {"BLT-7X.ASC"}}),
                  {},
                  {},
                  "problem: {dir}/disp/BLT-07.ANS: together with BLT-7X.ASC, makes bulletin 7, "
                  "but the host opens it as BLT-7.ANS or BLT-7.ASC: callers who choose 7 see "
                  "nothing, and D says \"Bulletin file for '7' not found!\"",
                  1},
        CheckCase{"a line feed in a file name stays on its line",
                  profile(),
                  boardWith({{"BLT-9\n.ANS"}}),
                  {},
                  {},
                  "problem: {dir}/disp/BLT-9\\x0A.ANS: makes bulletin 9, but the host opens it "
                  "as BLT-9.ANS or BLT-9.ASC: callers who choose 9 see nothing, and D says "
                  "\"Bulletin file for '9' not found!\"",
                  1},
        CheckCase{"root name with a directory part",
                  profile("RootName=BULL\\B-\r\n"),
                  {{"MENU.ANS"}, {"BULL/B-07.ASC"}},
                  {},
                  {},
                  "problem: {dir}/disp/BULL\\B-07.ASC: makes bulletin 7, but the host opens it "
                  "as B-7.ANS or B-7.ASC: callers who choose 7 see nothing, and D says "
                  "\"Bulletin file for '7' not found!\"",
                  1},
        CheckCase{"no number after the root name",
                  profile(),
                  boardWith({{"BLT-X.ANS"}}),
                  {},
                  {},
                  "problem: {dir}/disp/BLT-X.ANS: makes bulletin 0, which no caller can read, "
                  "and D with 0 says \"Bulletin file for '0' not found!\"",
                  1},
        CheckCase{"bulletin only in another form",
                  profile(),
                  boardWith({{"BLT-5.A01"}}),
                  {},
                  {},
                  "problem: {dir}/disp/BLT-5.A01: bulletin 5 exists only as BLT-5.A01: the host "
                  "shows and D sends only BLT-5.ANS or BLT-5.ASC",
                  1},
        CheckCase{"unknown module option",
                  profile(),
                  kBoard,
                  {},
                  {"-N", "-xm"},
                  "problem: 'x' in the module argument '-xm' is no module option (they are -F "
                  "PATH, -M and -N): every run ends at once with \"Option not recognized: "
                  "'?'\"; the options after it are not read",
                  1},
        CheckCase{"-F without its path",
                  profile(),
                  kBoard,
                  {},
                  {"-F"},
                  "problem: the module option -F in '-F' has no path after it: every run ends "
                  "at once with \"Option not recognized: '?'\"; the options after it are not read",
                  1},
        // Notes.
        CheckCase{"the profile in use",
                  profile(),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI: the profile in use (the module's path with .INI for "
                  "its extension)",
                  0},
        CheckCase{"a missing profile",
                  "",
                  kBoard,
                  {},
                  {"-F{dir}/OTHER.INI"},
                  "note: {dir}/OTHER.INI: the profile in use (named by the module option -F) "
                  "does not exist, so every setting takes its default",
                  1},
        CheckCase{"boolean value not recognised",
                  profile("NewOnly=yes\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:3: NewOnly=yes is neither True/1 nor False/0; the "
                  "module keeps the default, False",
                  0},
        CheckCase{"empty boolean value",
                  profile("ListNew=\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:3: ListNew= is neither True/1 nor False/0; the module "
                  "keeps the default, True",
                  0},
        CheckCase{"misspelt key",
                  profile("NewOnyl=True\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:3: NewOnyl is no key the module reads; did you mean "
                  "NewOnly? (ignored)",
                  0},
        CheckCase{"stray line of kilobytes",
                  profile(std::string(5000, 'X') + "\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:3: " + std::string(60, 'X') +
                      "... is no key the module reads (ignored)",
                  0},
        CheckCase{"key in the wrong section",
                  profile("Menu=x\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:3: Menu stands in [General] (line 1), where the module "
                  "does not look for it; it reads Menu from [PromptColor] and [PromptMono] "
                  "(ignored)",
                  0},
        CheckCase{"key under a second header",
                  profile("", fullColour(), "[General]\r\nNoXfer=1\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:14: NoXfer stands under a second [General] header "
                  "(line 13); the module reads only the first, at line 1 (ignored)",
                  0},
        CheckCase{"AutoRead under -M",
                  profile("AutoRead=1\r\n"),
                  kBoard,
                  {},
                  {"/m"},
                  "note: {dir}/QUORVEX.INI:3: AutoRead is not read: the module option -M keeps "
                  "the menu",
                  0},
        CheckCase{"indented header",
                  profile("", "  " + fullColour()),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:3: [PromptColor] is indented, so the profile reader "
                  "does not see it: a header must start in the first column; the lines below "
                  "still belong to [General] (line 1)",
                  1},
        CheckCase{"section name misspelt",
                  profile("", fullColour(), "[Genral]\r\n"),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:13: [Genral] is no section the module reads; did you "
                  "mean [General]? (its keys are ignored)",
                  0},
        CheckCase{"no menu screen, but auto-read",
                  showing("NOPE", profile("AutoRead=1\r\n")),
                  kBoard,
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:2: no menu screen: nothing matches {dir}/disp/NOPE.A*; "
                  "auto-read runs need none, but the module option -M would end every run with "
                  "\"File not found\"",
                  0},
        CheckCase{"negative number",
                  profile(),
                  boardWith({{"BLT--3.ANS"}}),
                  {},
                  {},
                  "note: {dir}/disp/BLT--3.ANS: its number, -3, is negative, so the catalogue "
                  "skips this file",
                  0},
        CheckCase{"a file the host never opens",
                  profile(),
                  boardWith({{"BLT-01.ASC"}}),
                  {},
                  {},
                  "note: {dir}/disp/BLT-01.ASC: counts for bulletin 1 (and whether it is new), "
                  "but the host never shows or sends it: it opens BLT-1.ANS or BLT-1.ASC",
                  0},
        CheckCase{"summary of forms",
                  profile(),
                  {{"MENU.ASC"}, {"BLT-1.ANS"}, {"BLT-1.ASC"}, {"BLT-2.ANS"}, {"BLT-30.ASC"}},
                  {},
                  {},
                  "note: 3 bulletins ({dir}/disp/BLT-*.A*): 1 in both forms, 1 colour only "
                  "(.ANS), 1 plain only (.ASC)",
                  0},
        CheckCase{"new against the last call",
                  profile(),
                  {{"MENU.ANS", kOld},
                   {"BLT-1.ANS", kOld},
                   {"BLT-2.ASC", kFresh},
                   {"BLT-3.ANS", kOld},
                   {"BLT-3.ASC", kFresh}},
                  {"--last-call", "2025-01-01 00:00"},
                  {},
                  "note: new since the last call, 2025-01-01 00:00: 2 and 3",
                  0},
        CheckCase{"a menu screen named as the module's mark for none",
                  showing("NOFILE", profile()),
                  boardWith({{"NOFILE.ANS"}}),
                  {},
                  {},
                  "problem: {dir}/QUORVEX.INI:2: the menu screen is named NOFILE, which the "
                  "module takes to mean it has none: every caller's run ends with \"File not "
                  "found: 'NOFILE'\"; give it another name",
                  1},
        CheckCase{"a menu screen named as the mark, with auto-read",
                  showing("NOFILE", profile("AutoRead=True\r\n")),
                  boardWith({{"NOFILE.ANS"}}),
                  {},
                  {},
                  "note: {dir}/QUORVEX.INI:2: the menu screen is named NOFILE, which the module "
                  "takes to mean it has none: auto-read runs need none, but the module option -M "
                  "would end every run with \"File not found: 'NOFILE'\"; give it another name",
                  0},
        CheckCase{"the mark with auto-read, and -M",
                  showing("NOFILE", profile("AutoRead=True\r\n")),
                  boardWith({{"NOFILE.ANS"}}),
                  {},
                  {"-M"},
                  "problem: {dir}/QUORVEX.INI:2: the menu screen is named NOFILE, which the "
                  "module takes to mean it has none: every caller's run ends with \"File not "
                  "found: 'NOFILE'\"; give it another name",
                  1},
        CheckCase{"a profile path that is a directory",
                  profile(),
                  kBoard,
                  {},
                  {"-F{dir}/disp"},
                  "problem: {dir}/disp: the profile in use (named by the module option -F) is not "
                  "a regular file, so every setting takes its default",
                  1},
        CheckCase{"a profile path that is a device",
                  profile(),
                  kBoard,
                  {},
                  {"-F/dev/null"},
                  "problem: /dev/null: the profile in use (named by the module option -F) is not "
                  "a regular file, so every setting takes its default",
                  1},
        CheckCase{"the profile named as it was found",
                  profile(),
                  kBoard,
                  {},
                  {"-F{dir}/quorvex.iNi"},
                  "note: {dir}/QUORVEX.INI: the profile in use (named by the module option -F)",
                  0},
        CheckCase{"arguments after the options",
                  profile(),
                  kBoard,
                  {},
                  {"-M", "extra", "-N"},
                  "note: the module reads no argument after its options, so 'extra' and the 1 "
                  "after it are never read (options end at the first argument that does not start "
                  "with - or /)",
                  0},
        CheckCase{"arguments after --",
                  profile(),
                  kBoard,
                  {},
                  {"-N", "--", "-M"},
                  "note: the module reads no argument after its options, so '-M' is never read "
                  "(options end at '--')",
                  0},
        CheckCase{"no bulletins",
                  profile(),
                  {{"MENU.ANS"}},
                  {},
                  {},
                  "note: no bulletins: no file numbered 1 to 998 matches {dir}/disp/BLT-*.A*",
                  0},
        CheckCase{"UTF-8 typed into a display file",
                  profile(),
                  boardWith({{"BLT-2.ASC", 0, "Tides \xCD\xCD\r\nCaf\xC3\xA9 \xC2\xBB open\r\n"}}),
                  {},
                  {},
                  "note: {dir}/disp/BLT-2.ASC:2: UTF-8 text in a display file, which the board "
                  "sends as code page 437: callers see stray characters there (iconv -f UTF-8 -t "
                  "CP437 converts it)",
                  0},
        CheckCase{"the welcome screen of a board with accounts",
                  profile(),
                  boardWith({{"WELCOME.ANS"}}),
                  {"--users", "users.db"},
                  {},
                  "note: {dir}/disp/WELCOME.ANS: the welcome screen every caller reads before "
                  "their handle",
                  0},
        CheckCase{"both welcome screens",
                  profile(),
                  boardWith({{"WELCOME.ANS"}, {"welcome.asc"}}),
                  {"--users", "users.db"},
                  {},
                  "note: {dir}/disp/WELCOME.ANS and {dir}/disp/welcome.asc: the welcome screen "
                  "callers read before their handle (.ANS in colour, .ASC in monochrome)",
                  0},
        CheckCase{"no welcome screen",
                  profile(),
                  kBoard,
                  {"--users", "users.db"},
                  {},
                  "note: no welcome screen ({dir}/disp/WELCOME.ANS or .ASC): callers read only "
                  "the board's name before their handle",
                  0},
        CheckCase{"a welcome screen without accounts",
                  profile(),
                  boardWith({{"WELCOME.ASC"}}),
                  {},
                  {},
                  "note: {dir}/disp/WELCOME.ASC: never shown: the welcome screen is shown before "
                  "the handle, on a board with accounts (--users)",
                  0}));

/// A board with a fault of every sort at once.
struct BrokenBoard : Board {
  // Gives five problems: no screen NOPE, no [PromptColor], a [PromptMono] with only Menu, and two
  // files numbered above 998. NewOnly=maybe and the negative number in BLT--1.ANS give notes, so
  // both sorts are there to be put in order.
  BrokenBoard()
      : Board("[General]\r\nShowFile=NOPE\r\nNewOnly=maybe\r\n[PromptMono]\r\nMenu=m\r\n",
              {{"BLT-999.ANS"}, {"BLT-1000.ASC"}, {"BLT--1.ANS"}, {"BLT-4.ANS"}}) {}
};

TEST(Check, ReportsEveryProblemAtOnceAndProblemsBeforeNotes) {
  BrokenBoard board;
  EXPECT_EQ(board.check({}, {}), 1);
  const std::vector<std::string>& lines = board.lines;
  // Counts by how a line starts. The closing "5 problems found." does not start with "problem: "
  // and so is not counted.
  auto count = [&](const char* start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.starts_with(start); });
  };
  // Menu screen, both prompt sections and both files above 998: a run stops at the first.
  EXPECT_EQ(count("problem: "), 5) << joined(lines);
  auto firstNote = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.starts_with("note: "); });
  // Looks from the first note to the end, so one problem listed after a note fails the test.
  EXPECT_TRUE(std::none_of(firstNote, lines.end(), [](const std::string& line) {
    return line.starts_with("problem: ");
  })) << joined(lines);
  // The total must agree with the five lines counted above.
  EXPECT_EQ(lines.back(), "5 problems found.");
}

TEST(Check, QuietPrintsOnlyTheProblemsWithTheSameStatus) {
  BrokenBoard board;
  ASSERT_EQ(board.check({}, {}), 1);
  // The expected quiet output is taken from the full run and not written out again, so order and
  // wording must match exactly.
  std::vector<std::string> problems;
  for (const std::string& line : board.lines) {
    if (line.starts_with("problem: ")) problems.push_back(line);
  }
  EXPECT_EQ(board.check({"--quiet"}, {}), 1);
  // Equality also means that --quiet drops the closing count along with the notes.
  EXPECT_EQ(board.lines, problems);

  // Without problems a quiet run prints nothing, and its status is the one sign of success. The
  // full run still ends with a line that says so.
  Board sound(profile(), kBoard);
  EXPECT_EQ(sound.check({"--quiet"}, {}), 0);
  EXPECT_TRUE(sound.lines.empty()) << joined(sound.lines);
  EXPECT_EQ(sound.check({}, {}), 0);
  EXPECT_EQ(sound.lines.back(), "No problems found.");
}

TEST(Check, CutsEveryLongValueItPrints) {
  // 5 << 20 is 5,242,880 characters. They serve as a screen name, as a boolean value and as a
  // header that is never closed, three places whose text a finding may quote.
  const std::string huge(5 << 20, 'x');
  Board board("[General]\r\nShowFile=" + huge + "\r\nNewOnly=" + huge + "\r\n[" + huge + "\r\n" +
                  fullColour(),
              kBoard);
  // One argument may not exceed 128 KiB.
  EXPECT_EQ(board.check({}, {"-M", std::string(100000, 'a'), huge.substr(0, 100000)}), 1);
  // Without any output the loop below would pass without having compared anything.
  ASSERT_FALSE(board.lines.empty());
  for (const std::string& line : board.lines) {
    // The limit leaves room for the sentence and a shortened value. The message shows only the
    // first 200 characters, or a failure would print megabytes.
    EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
  }
}

TEST(Check, UnreadableBulletinsMenuScreensAndProfilesAreProblems) {
  // Root can read a file whatever its mode, so the test needs to run the program as another user.
  // Where that is not possible it is skipped, with the reason.
  if (std::optional<std::string> why = whyNotUnprivileged()) GTEST_SKIP() << *why;
  Board board(profile(), boardWith({{"BLT-2.ASC"}}));
  // Must be set before the first check(), which otherwise runs with the rights of the test itself.
  board.unprivileged = true;
  // Takes the rights from the owner as well, so it does not matter whose file it is.
  std::filesystem::permissions(board.dir.slash() + "disp/MENU.ANS", std::filesystem::perms::none);
  std::filesystem::permissions(board.dir.slash() + "disp/BLT-2.ASC", std::filesystem::perms::none);
  EXPECT_EQ(board.check({}, {}), 1);
  // Kept as one text because the expected findings below end in a line feed, which shows that
  // nothing follows the reason.
  const std::string all = joined(board.lines);
  EXPECT_NE(all.find(board.place("problem: {dir}/disp/MENU.ANS: cannot read the menu screen: "
                                 "permission denied, so callers see no menu\n")),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(board.place("problem: {dir}/disp/BLT-2.ASC: cannot read bulletin 2: "
                                 "permission denied, so the host can neither show nor send this "
                                 "file\n")),
            std::string::npos)
      << all;

  // The display files stay unreadable, so status 1 alone would prove nothing about the profile.
  // The search for its own line does.
  std::filesystem::permissions(board.dir.slash() + "QUORVEX.INI", std::filesystem::perms::none);
  EXPECT_EQ(board.check({}, {}), 1);
  EXPECT_NE(joined(board.lines)
                .find(board.place("problem: {dir}/QUORVEX.INI: the profile in use (the module's "
                                  "path with .INI for its extension) cannot be read: permission "
                                  "denied, so every setting takes its default\n")),
            std::string::npos)
      << joined(board.lines);
}

TEST(Check, NamesEachBulletinAndMenuScreenThatLinksOut) {
  Board board(profile(), kBoard);
  // Lies beside disp/ and not in it: still within the board's folder, but outside the directory
  // whose files may be shown.
  std::string secret = board.dir.write("secret.txt", "password\n");
  // One link has an absolute target and the next a relative one. "../secret.txt" is resolved from
  // disp/, where the link stands, so both lead to {dir}/secret.txt and must be reported with that
  // same path.
  ASSERT_EQ(symlink(secret.c_str(), (board.dir.slash() + "disp/BLT-9.ASC").c_str()), 0);
  ASSERT_EQ(symlink("../secret.txt", (board.dir.slash() + "disp/MENU.ASC").c_str()), 0);
  // A link that stays inside is no problem.
  ASSERT_EQ(symlink("BLT-1.ANS", (board.dir.slash() + "disp/BLT-8.ANS").c_str()), 0);
  EXPECT_EQ(board.check({}, {}), 1);
  // Collects each line that speaks of linking out. Comparing the whole list then also proves that
  // BLT-8.ANS, whose link stays inside, is not among them.
  std::vector<std::string> named;
  for (const std::string& line : board.lines) {
    if (line.find("links out") != std::string::npos) named.push_back(line);
  }
  // The order counts as well: the menu screen comes before the bulletin, although its link was
  // made second.
  EXPECT_EQ(named, (std::vector<std::string>{
                       board.place("problem: {dir}/disp/MENU.ASC: the menu screen links out of the "
                                   "display directory, to {dir}/secret.txt, so callers never see "
                                   "it"),
                       board.place("problem: {dir}/disp/BLT-9.ASC: bulletin 9 links out of the "
                                   "display directory, to {dir}/secret.txt, so the host never "
                                   "shows nor sends this file")}))
      << joined(board.lines);
}

TEST(Check, AProfileThatIsAFifoIsNoRegularFile) {
  Board board(profile(), kBoard);
  // An ordinary open of a FIFO for reading waits until someone opens it for writing, which nobody
  // does here. A check that opened the profile that way would hang instead of reporting it.
  ASSERT_EQ(mkfifo((board.dir.slash() + "PIPE.INI").c_str(), 0644), 0);
  EXPECT_EQ(board.check({}, {"-F" + board.dir.slash() + "PIPE.INI"}), 1);
  const std::string expected = board.place(
      "problem: {dir}/PIPE.INI: the profile in use (named by the module option -F) is not a "
      "regular file, so every setting takes its default");
  EXPECT_NE(std::find(board.lines.begin(), board.lines.end(), expected), board.lines.end())
      << joined(board.lines);
}

// Status 2 keeps a wrong command line apart from status 1, which means that the check ran and
// found problems.
TEST(Check, UsageErrorsEndWithStatusTwo) {
  TempDir dir;
  // message is compared as a prefix. The last two cases stop before the part that depends on the
  // directory's path or spells out the expected form.
  struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--quiet"}, "quorvex: --quiet goes with --check\n"},
      {{"--check", "--display-dir", dir.slash() + "none"}, "quorvex: --display-dir: no such"},
      {{"--check", "--last-call", "yesterday"}, "quorvex: --last-call: expected"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(runQuorvex(c.arguments, out, err), 2) << c.message;
    EXPECT_TRUE(err.starts_with(c.message)) << err;
    // A refused command line must print no findings, not even those of a part that could have been
    // checked.
    EXPECT_EQ(out, "");
  }
}

TEST(Check, HelpListsCheckAndQuiet) {
  std::string out, err;
  ASSERT_EQ(runQuorvex({"--help"}, out, err), 0);
  // The line feed, the two blanks and the blank after the name match only an entry of the option
  // list, not a mention of --check within a sentence.
  EXPECT_NE(out.find("\n  --check "), std::string::npos) << out;
  EXPECT_NE(out.find("\n  --quiet "), std::string::npos) << out;
}

TEST(Check, TheDemoBoardHasNoProblem) {
  // QUORVEX_SOURCE_DIR has to be defined by the build as the path of the source tree. The test
  // reads the sample board in place and writes nothing there.
  const std::string samples = std::string(QUORVEX_SOURCE_DIR) + "/samples/";
  // Stops at once when the samples are not found, so that a wrong path is not mistaken for a fault
  // of the demo board.
  ASSERT_TRUE(std::filesystem::exists(samples + "QUORVEX.INI"));
  // As the demo script runs it; the check looks at colour and monochrome callers alike.
  std::string out, err;
  // Here -F and its path are two arguments, while the cases above join them into one. No --module
  // is given, so the profile comes from -F alone.
  EXPECT_EQ(runQuorvex({"--check", "--display-dir", samples + "display", "--last-call",
                        "2025-01-01 00:00", "--", "-F", samples + "QUORVEX.INI"},
                       out, err),
            0)
      << out << err;
  // Looks at the text as well as the status, so a problem that was printed but not counted in the
  // status would still be noticed.
  EXPECT_EQ(out.find("problem: "), std::string::npos) << out;
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace quorvex
