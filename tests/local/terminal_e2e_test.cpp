// The real quorvex binary at a real terminal emulator (tmux): visits of the sample board, read
// off the screen the way a caller sees it, and the terminal as the sysop's shell gets it back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caller/pager.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace quorvex {
namespace {

using testing::runProgram;
using testing::shellQuote;

using testing::TempDir;
using testing::TmuxPane;

constexpr auto kPatience = std::chrono::seconds(30);  // generous: sanitizer builds are slow
constexpr char kDoneMark[] = "QV-E2E-DONE";

/// One character on the screen with the colour it is shown in.
struct Cell {
  std::string glyph;
  int foreground = 39;  // SGR colour number; 39 is the default
  bool bold = false;
};

/// The colour state of a capture, changed by its SGR sequences.
struct Pen {
  int foreground = 39;
  bool bold = false;

  /// Applies the parameters of one SGR sequence ("1;33", "" for a reset).
  void apply(const std::string& parameters) {
    std::vector<int> codes;
    for (size_t start = 0; start <= parameters.size();) {
      size_t semicolon = parameters.find(';', start);
      if (semicolon == std::string::npos) semicolon = parameters.size();
      codes.push_back(std::atoi(parameters.substr(start, semicolon - start).c_str()));
      start = semicolon + 1;
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      int code = codes[i];
      if (code == 0) {
        *this = Pen{};
      } else if (code == 1) {
        bold = true;
      } else if (code == 22) {
        bold = false;
      } else if ((code >= 30 && code <= 37) || code == 39 || (code >= 90 && code <= 97)) {
        foreground = code;
      } else if (code == 38 || code == 48) {
        // A colour beyond the sixteen; the numbers after it are not codes.
        if (code == 38) foreground = 38;
        i += i + 1 < codes.size() && codes[i + 1] == 2 ? 4 : 2;
      }
    }
  }
};

/// What the pane showed at one moment: each row's characters in their colours.
struct Screen {
  std::vector<std::vector<Cell>> rows;
  std::string text;  // the rows' characters, one line each

  /// The characters of row i (counted from the end when negative), or nothing.
  std::string row(int i) const {
    if (i < 0) i += static_cast<int>(rows.size());
    if (i < 0 || i >= static_cast<int>(rows.size())) return "";
    std::string characters;
    for (const Cell& cell : rows[static_cast<size_t>(i)]) characters += cell.glyph;
    return characters;
  }
  bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
  /// How many times part shows.
  size_t count(const std::string& part) const {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  }
};

/// Reads a capture made with -e: tmux writes only the colour changes, carried from row to row.
Screen screenOf(const std::string& captured) {
  Screen screen;
  Pen pen;
  std::vector<Cell> row;
  for (size_t i = 0; i < captured.size();) {
    if (captured[i] == '\n') {
      screen.rows.push_back(std::move(row));
      row.clear();
      ++i;
      continue;
    }
    if (captured[i] == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = captured.find_first_of(
          "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') pen.apply(captured.substr(i + 2, end - i - 2));
      i = end + 1;
      continue;
    }
    size_t length = 1;
    unsigned char lead = static_cast<unsigned char>(captured[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    row.push_back(Cell{captured.substr(i, length), pen.foreground, pen.bold});
    i += length;
  }
  if (!row.empty()) screen.rows.push_back(std::move(row));
  for (size_t i = 0; i < screen.rows.size(); ++i)
    screen.text += screen.row(static_cast<int>(i)) + "\n";
  return screen;
}

/// Polls until ready says yes, within a generous bound.
bool eventually(const std::function<bool()>& ready) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

/// The sample board in a temporary folder, the visit in tmux.
class TerminalVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TmuxPane::available()) << "needs tmux, which make test installs";
    copySamples();
  }

  /// The samples with bulletins 2, 5 and 7 changed after the caller's last call.
  void copySamples() {
    namespace fs = std::filesystem;
    const fs::path samples = fs::path(QUORVEX_SOURCE_DIR) / "samples";
    const time_t old = testing::localTime(2026, 1, 2, 9, 0);
    const time_t fresh = testing::localTime(2026, 1, 12, 18, 30);
    for (const fs::directory_entry& entry : fs::directory_iterator(samples / "display")) {
      std::string name = entry.path().filename().string();
      bool isNew =
          name.starts_with("BLT-2.") || name.starts_with("BLT-5.") || name.starts_with("BLT-7.");
      board.write("display/" + name, testing::readWholeFile(entry.path().string()),
                  isNew ? fresh : old);
    }
    profile = testing::readWholeFile((samples / "QUORVEX.INI").string());
    board.write("QUORVEX.INI", profile);
    fs::create_directories(board.path + "/downloads");
  }

  /// Changes one setting of the sample profile, "Key=old" to "Key=new".
  void setInProfile(const std::string& from, const std::string& to) {
    size_t at = profile.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    profile.replace(at, from.size(), to);
    board.write("QUORVEX.INI", profile);
  }

  /// Starts quorvex in a pane 25 rows high, in a new tmux server; the pane notes the
  /// terminal's mode before and after. The visit is a job of its own under a shell with job
  /// control, as from a sysop's shell: in an orphaned process group a stop signal does nothing.
  void start(const std::vector<std::string>& hostOptions, int columns = 80) {
    pane.reset();  // the previous server goes first
    std::string visit = "cd " + shellQuote(board.path) + " && stty -g > mode-before && " +
                        shellQuote(QUORVEX_BINARY) + " --display-dir display/" +
                        " --last-call '2026-01-10 20:00' --download-dir downloads";
    for (const std::string& option : hostOptions) visit += " " + shellQuote(option);
    visit += " -- -F QUORVEX.INI 2> errors; echo $? > status; stty -g > mode-after; echo " +
             std::string(kDoneMark) + "; exec sleep 3600";
    pane = std::make_unique<TmuxPane>("e2e-" + std::to_string(++starts));
    ASSERT_TRUE(pane->start("set -m; sh -c " + shellQuote(visit), columns, 25))
        << "tmux did not start";
  }

  /// What the pane shows now; with history, the rows that scrolled off the top as well.
  Screen capture(bool history = false) { return screenOf(pane->capture(true, history)); }

  /// Polls the screen until ready says yes; seen keeps the screen that did (or the last one).
  bool waitFor(const std::function<bool(const Screen&)>& ready, bool history = false) {
    return eventually([&] {
      seen = capture(history);
      return ready(seen);
    });
  }

  /// Waits until every text is on the screen and gone is not.
  ::testing::AssertionResult showsAll(const std::vector<std::string>& texts,
                                      const std::string& gone = "") {
    bool ready = waitFor([&](const Screen& s) {
      for (const std::string& text : texts) {
        if (!s.has(text)) return false;
      }
      return gone.empty() || !s.has(gone);
    });
    if (ready) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "waited for";
    for (const std::string& text : texts) failure << " \"" << text << "\"";
    return failure << (gone.empty() ? "" : " without \"" + gone + "\"") << "; the screen:\n"
                   << seen.text;
  }
  ::testing::AssertionResult shows(const std::string& text, const std::string& gone = "") {
    return showsAll({text}, gone);
  }

  void type(const std::string& keys) { pane->type(keys); }
  void press(const std::string& keyName) { pane->press(keyName); }
  void enter(const std::string& keys) { pane->enter(keys); }

  std::string file(const std::string& name) {
    return testing::readWholeFile(board.path + "/" + name);
  }

  /// One of the pane's values, such as #{pane_tty}.
  std::string paneValue(const std::string& format) {
    std::string value =
        runProgram({"tmux", "-L", pane->socket, "display-message", "-p", "-t", "0", format})
            .value_or("");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  /// The pane's terminal mode as stty -g writes it.
  std::string paneMode() {
    return runProgram({"stty", "-g", "-F", paneValue("#{pane_tty}")}).value_or("");
  }

  /// The quorvex process among the pane's, or 0.
  pid_t visitProcess() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path binary = fs::canonical(QUORVEX_BINARY, error);
    std::vector<std::string> pending{paneValue("#{pane_pid}")};
    while (!pending.empty()) {
      std::string pid = pending.back();
      pending.pop_back();
      if (pid.empty()) continue;
      if (fs::read_symlink("/proc/" + pid + "/exe", error) == binary) return std::stoi(pid);
      std::istringstream children(
          testing::readWholeFile("/proc/" + pid + "/task/" + pid + "/children"));
      for (std::string child; children >> child;) pending.push_back(child);
    }
    return 0;
  }

  TempDir board;
  std::string profile;             // the board's QUORVEX.INI
  std::unique_ptr<TmuxPane> pane;  // the latest start's
  int starts = 0;
  Screen seen;  // the screen that ended the last wait
};

constexpr char kMenuTitle[] = "T H E   L A N T E R N   B B S";
constexpr char kUpdatedLine[] = "Bulletins updated: 2, 5, 7";
constexpr char kMenuPrompt[] = "» Bulletin number, New, Download, Redraw, Quit:";
constexpr char kNextPrompt[] = "» [Enter] next, Repeat, Download, Quit:";
constexpr char kPressEnter[] = "Press [Enter] to continue...";
constexpr char kClosingTitle[] = "Quorvex v.1.16 (c) 2026 the Quorvex developers";
constexpr char kWhichForm[] =
    "This bulletin is available in ANSI and ASCII. Download which one? (Ansi/aScii)";

TEST_F(TerminalVisit, OneVisitOfTheSampleBoard) {
  start({});

  // The menu screen, its box drawing turned from code page 437 into UTF-8.
  ASSERT_TRUE(showsAll({kUpdatedLine, kMenuPrompt}));
  for (const char* drawing : {"╔══════", "╗", "║ ░▒▓", "▓▒░ ║", "╠═══", "╟───", "╚═══", "╝",
                              "1 ► Welcome and house rules", "est. 1991", kMenuTitle}) {
    EXPECT_TRUE(seen.has(drawing)) << drawing << " missing from\n" << seen.text;
  }

  // The updated-bulletins line in the profile's list colours: cyan text, bright white numbers.
  {
    int row = 0;
    while (row < static_cast<int>(seen.rows.size()) && !seen.row(row).starts_with("Bulletins")) {
      ++row;
    }
    ASSERT_TRUE(seen.row(row).starts_with(kUpdatedLine)) << seen.text;
    const std::vector<Cell>& cells = seen.rows[static_cast<size_t>(row)];
    for (size_t i = 0; i < std::string(kUpdatedLine).size(); ++i) {
      char c = kUpdatedLine[i];
      bool number = c >= '0' && c <= '9';
      EXPECT_EQ(cells[i].foreground, number ? 37 : 36) << "column " << i << " '" << c << "'";
      EXPECT_EQ(cells[i].bold, number) << "column " << i << " '" << c << "'";
    }
  }

  // A bulletin by number; control-range glyphs of the file shown as glyphs.
  enter("1");
  ASSERT_TRUE(showsAll({"Welcome aboard", kPressEnter}, kMenuTitle));
  EXPECT_TRUE(seen.has("☺  Have a good call!")) << seen.text;
  press("Enter");
  ASSERT_TRUE(showsAll({kUpdatedLine, kMenuPrompt}, "Welcome aboard"));

  // A bulletin that does not exist.
  enter("9");
  ASSERT_TRUE(shows("Bulletin 9 does not exist. Press [Enter] to continue..."));
  press("Enter");
  ASSERT_TRUE(showsAll({kMenuTitle, kMenuPrompt}, "does not exist"));

  // The long plain bulletin pauses at each screenful; Q stops it.
  enter("4");
  ASSERT_TRUE(shows(kMorePrompt, kMenuTitle));
  EXPECT_TRUE(seen.has("A short history of the Lantern")) << seen.text;
  EXPECT_FALSE(seen.has("2000 │")) << "the first screenful went past";
  type(" ");
  ASSERT_TRUE(showsAll({"2000 │ Nothing happens at midnight", kMorePrompt}));
  type("q");
  ASSERT_TRUE(shows(kPressEnter, kMorePrompt));
  EXPECT_FALSE(seen.has("End of bulletin 4")) << "shown after Q";
  press("Enter");
  ASSERT_TRUE(showsAll({kMenuTitle, kMenuPrompt}, kPressEnter));

  // N reads the new bulletins, 2, 5 and 7, and none of the old ones.
  enter("n");
  ASSERT_TRUE(showsAll({"New in the files area", kNextPrompt}, kMenuTitle));
  press("Enter");
  ASSERT_TRUE(shows("Winter meet-up at the pier"));
  press("Enter");
  // The table is the end of the bulletin, drawn after its title.
  ASSERT_TRUE(showsAll({"Top uploaders of the month", "┌─────┬───", "└─────┴───"}));
  for (const char* old :
       {"Welcome aboard", "A guide to the message areas", "drawn for the Lantern by its sysop"}) {
    EXPECT_FALSE(seen.has(old)) << old << " is not new";
  }
  press("Enter");
  ASSERT_TRUE(showsAll({kMenuTitle, kMenuPrompt}, "The five callers who filled"));

  // D asks for the number, then which form; the file lands in the download folder.
  enter("d");
  ASSERT_TRUE(shows("Enter number of bulletin to download:"));
  enter("7");
  ASSERT_TRUE(shows(kWhichForm));
  type("s");
  ASSERT_TRUE(showsAll({"Sent BLT-7.ASC", "[Press Enter]"}));
  EXPECT_EQ(file("downloads/BLT-7.ASC"), file("display/BLT-7.ASC"));
  press("Enter");
  ASSERT_TRUE(showsAll({kMenuTitle, kMenuPrompt}, "Sent BLT-7.ASC"));

  // Q: the closing title, then the terminal as it was.
  enter("q");
  ASSERT_TRUE(shows(kClosingTitle, kMenuTitle));
  ASSERT_TRUE(shows(kDoneMark));
  EXPECT_EQ(file("status"), "0\n");
  EXPECT_EQ(file("errors"), "");
  EXPECT_FALSE(file("mode-before").empty());
  EXPECT_EQ(file("mode-after"), file("mode-before"));
}

TEST_F(TerminalVisit, CtrlCEndsTheVisitAndGivesTheTerminalBack) {
  start({"--mono"});
  ASSERT_TRUE(showsAll({kUpdatedLine, "» Bulletin number, N)ew, D)ownload"}));
  for (const std::vector<Cell>& row : seen.rows) {
    for (const Cell& cell : row) {
      ASSERT_EQ(cell.foreground, 39) << "colour for a monochrome caller at '" << cell.glyph << "'";
    }
  }
  type("1");
  press("C-c");
  ASSERT_TRUE(shows(kDoneMark));
  EXPECT_FALSE(seen.has(kClosingTitle)) << "a hangup shows no title";
  EXPECT_EQ(file("status"), "0\n");
  EXPECT_EQ(file("errors"), "");
  EXPECT_EQ(file("mode-after"), file("mode-before"));
}

// After an answer typed at the prompt, the next bulletin starts on a row of its own.
TEST_F(TerminalVisit, EachNewBulletinStartsOnARowOfItsOwn) {
  struct Case {
    const char* name;
    bool autoRead;
  } cases[] = {{"N at the menu", false}, {"auto-read", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.autoRead) {
      setInProfile("AutoRead=False", "AutoRead=True");
      setInProfile("NewOnly=False", "NewOnly=True");
    }
    start({});
    if (!c.autoRead) {
      ASSERT_TRUE(shows(kMenuPrompt));
      enter("n");
    }
    ASSERT_TRUE(showsAll({"New in the files area", kNextPrompt}));
    // Enter for the next, R to see it again, Enter for the last; counted in the history too.
    struct Step {
      const char* keys;
      const char* subtitle;  // on the bulletin's top, not in the menu
      size_t shown;          // times the bulletin has been drawn by then
    } steps[] = {{"", "bulletin 5  ·  announcement", 1},
                 {"r", "bulletin 5  ·  announcement", 2},
                 {"", "bulletin 7  ·  the files area", 1}};
    size_t prompts = 1;
    for (const Step& step : steps) {
      if (*step.keys != 0) type(step.keys);
      press("Enter");
      ++prompts;
      ASSERT_TRUE(waitFor(
          [&](const Screen& s) {
            return s.count(step.subtitle) == step.shown && s.count(kNextPrompt) == prompts;
          },
          true))
          << step.subtitle << "\n"
          << seen.text;
    }
    for (size_t row = 0; row < seen.rows.size(); ++row) {
      std::string text = seen.row(static_cast<int>(row));
      if (text.find("╔") != std::string::npos) {
        EXPECT_TRUE(text.starts_with("╔")) << "a top border mid-row: " << text;
      }
    }
  }
}

TEST_F(TerminalVisit, InputFileAtATerminalStillDrawsUtf8) {
  board.write("keys", "");  // the keys end at the menu: a hangup
  start({"--input", board.path + "/keys"});
  ASSERT_TRUE(shows(kDoneMark));
  for (const char* drawing : {"╔══════", "║ ░▒▓", "╚═══", "1 ► Welcome and house rules", "»"}) {
    EXPECT_TRUE(seen.has(drawing)) << drawing << " missing from\n" << seen.text;
  }
  EXPECT_EQ(file("status"), "0\n");
}

// The shell's next line is its own: at column 0 of a new row, in the default colour.
TEST_F(TerminalVisit, TheShellLineAfterTheVisitIsPlain) {
  board.write("keys", "q\r");
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {{"keys typed", {}}, {"keys from --input", {"--input", board.path + "/keys"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.options);
    if (c.options.empty()) {
      ASSERT_TRUE(shows(kMenuPrompt));
      enter("q");
    }
    ASSERT_TRUE(showsAll({kClosingTitle, kDoneMark}));
    int row = 0;
    while (row < static_cast<int>(seen.rows.size()) &&
           seen.row(row).find(kDoneMark) == std::string::npos) {
      ++row;
    }
    ASSERT_EQ(seen.row(row), kDoneMark) << seen.text;
    for (const Cell& cell : seen.rows[static_cast<size_t>(row)]) {
      EXPECT_EQ(cell.foreground, 39) << "the shell's line coloured at '" << cell.glyph << "'";
      EXPECT_FALSE(cell.bold) << "the shell's line bold at '" << cell.glyph << "'";
    }
    EXPECT_EQ(file("status"), "0\n");
  }
}

/// The state letter of a process (R, S, T, ...), or '?' when it is gone.
char processState(pid_t pid) {
  std::string stat = testing::readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// Stopped from outside, then sent on: raw mode returns at once and the caller is told how to
// redraw. SIGTSTP hands the shell its terminal while stopped; SIGSTOP cannot be caught, and
// the shell puts its own mode on meanwhile, as a shell with job control does.
TEST_F(TerminalVisit, StopAndGoFromOutside) {
  for (int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(sigabbrev_np(stop));
    start({});
    ASSERT_TRUE(shows(kMenuPrompt));
    enter("d");
    ASSERT_TRUE(shows("Enter number of bulletin to download:"));
    enter("7");
    ASSERT_TRUE(shows(kWhichForm));
    const std::string before = file("mode-before");
    ASSERT_FALSE(before.empty());
    const std::string raw = paneMode();
    ASSERT_NE(raw, before) << "not in raw mode";
    pid_t visit = visitProcess();
    ASSERT_GT(visit, 0) << "no quorvex process in the pane";

    ASSERT_EQ(kill(visit, stop), 0);
    ASSERT_TRUE(eventually([&] { return processState(visit) == 'T'; }));
    if (stop == SIGTSTP) {
      EXPECT_TRUE(eventually([&] { return paneMode() == before; }))
          << "while stopped, the mode is " << paneMode() << ", before it was " << before;
    } else {
      std::string shellMode = before.substr(0, before.find_last_not_of('\n') + 1);
      ASSERT_TRUE(runProgram({"stty", "-F", paneValue("#{pane_tty}"), shellMode}));
    }

    ASSERT_EQ(kill(visit, SIGCONT), 0);
    EXPECT_TRUE(eventually([&] { return paneMode() == raw; })) << "raw mode did not come back";
    ASSERT_TRUE(shows("press R to redraw"));
    type("s");  // one key, no Enter: raw mode
    ASSERT_TRUE(showsAll({"Sent BLT-7.ASC", "[Press Enter]"}));
    press("Enter");
    ASSERT_TRUE(shows(kMenuTitle, "Sent BLT-7.ASC"));
    enter("q");
    ASSERT_TRUE(shows(kDoneMark));
    EXPECT_EQ(file("status"), "0\n");
    EXPECT_EQ(file("mode-after"), before);
  }
}

// In a narrow window the more prompt takes one row, so no page loses its top row.
TEST_F(TerminalVisit, LongBulletinInANarrowWindow) {
  constexpr int kRows = 25;
  start({}, 40);
  ASSERT_TRUE(shows("Quit:"));
  enter("4");
  ASSERT_TRUE(shows("-- More --", "Bulletins updated"));
  const Screen first = seen;
  EXPECT_TRUE(first.row(0).starts_with("╔═══")) << "the top row went:\n" << first.text;
  EXPECT_TRUE(first.row(kRows - 1).starts_with("-- More --")) << first.text;
  EXPECT_EQ(first.row(kRows - 2).find("More"), std::string::npos) << first.text;

  // The next page follows on from the last row of the first, none lost between.
  type(" ");
  ASSERT_TRUE(waitFor(
      [&](const Screen& s) {
        if (s.rows.size() <= kRows || s.row(-kRows) == first.row(0)) return false;
        for (int row = -kRows; row < 0; ++row) {
          if (s.row(row).starts_with("-- More --")) return true;
        }
        return false;
      },
      true))
      << seen.text;
  EXPECT_TRUE(seen.row(-1).starts_with("-- More --")) << seen.text;
  EXPECT_EQ(seen.row(-kRows - 1), first.row(kRows - 2)) << seen.text;
  EXPECT_EQ(seen.row(-2).find("More"), std::string::npos) << seen.text;
}

}  // namespace
}  // namespace quorvex
