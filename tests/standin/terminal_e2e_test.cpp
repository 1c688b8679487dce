// The real quorvex binary at a real terminal emulator (tmux): one visit of the sample board,
// read off the screen the way a caller sees it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin/pager.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::TempDir;

constexpr auto kPatience = std::chrono::seconds(30);  // generous: sanitizer builds are slow
// The pane's shell prints this after it has written the status and mode-after files, so once the
// mark is on the screen both can be read.
constexpr char kDoneMark[] = "QV-E2E-DONE";

/// Runs a program with arguments; its standard output, or nothing when it failed.
std::optional<std::string> runProgram(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  pid_t child = fork();
  // Only standard output goes into the pipe; the child's standard error stays the test's own.
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
      pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    // _exit leaves the exit handlers and buffered output copied from the test process alone; the
    // 127 turns a program that cannot be run into nullopt below.
    _exit(127);
  }
  // While the parent holds its own write end, the read below would never meet end of file.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // The pipe is drained before waitpid: a child with more output than the pipe holds would block
  // in its write, and waiting first would then never end.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Inside single quotes the shell takes every character literally except the quote itself, which
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// One character of a captured line with the colour it is shown in.
struct Cell {
  // A whole UTF-8 sequence, so that an index into the cells counts characters and not bytes.
  std::string glyph;
  int foreground = 39;  // SGR colour number; 39 is the default
  bool bold = false;
};

/// Splits a line captured with -e into cells, following its SGR sequences.
std::vector<Cell> cellsOf(const std::string& line) {
  std::vector<Cell> cells;
  // Colour and boldness carry over from cell to cell until a sequence changes them; each call
  // starts from the defaults.
  int foreground = 39;
  bool bold = false;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // A control sequence ends at its first byte from @ to ~; the digits and semicolons of its
      // parameters lie below that range.
      size_t end = line.find_first_of(
          "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      // A sequence cut off by the end of the text has nothing showable after it.
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::string parameters = line.substr(i + 2, end - i - 2);
        // A bare ESC[m means the same as ESC[0m, a full reset.
        if (parameters.empty()) parameters = "0";
        size_t start = 0;
        // For "1;36" the first pass reads 1 and sets bold, the second starts at 2 and reads 36,
        // and start is then 5, past the size of 4. The <= lets an empty last parameter, as in
        // "1;", count as 0.
        while (start <= parameters.size()) {
          size_t semicolon = parameters.find(';', start);
          if (semicolon == std::string::npos) semicolon = parameters.size();
          int code = std::atoi(parameters.substr(start, semicolon - start).c_str());
          if (code == 0) {
            foreground = 39;
            bold = false;
          } else if (code == 1) {
            bold = true;
          } else if (code == 22) {
            bold = false;
          } else if ((code >= 30 && code <= 37) || code == 39) {
            foreground = code;
          }
          start = semicolon + 1;
        }
      }
      i = end + 1;
      continue;
    }
    // The lead byte gives the length of the sequence: ║ is E2 95 91, and E2 falls in the
    // three-byte range.
    size_t length = 1;
    unsigned char lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    cells.push_back(Cell{line.substr(i, length), foreground, bold});
    i += length;
  }
  return cells;
}

/// The sample board in a temporary folder, the menu in tmux.
class TerminalVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runProgram({"tmux", "-V"})) GTEST_SKIP() << "tmux is not installed";
    // The process id and test name give each test a tmux server of its own, so kill-server in
    // TearDown ends no other. When SetUp skips, the name stays empty and TearDown has nothing to
    // stop.
    socket = "quorvex-e2e-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    copySamples();
  }

  void TearDown() override {
    if (!socket.empty()) runProgram({"tmux", "-L", socket, "kill-server"});
  }

  /// The samples with bulletins 2, 5 and 7 changed after the caller's last call.
  void copySamples() {
    namespace fs = std::filesystem;
    const fs::path samples = fs::path(QUORVEX_SOURCE_DIR) / "samples";
    // The two stamps lie either side of the --last-call 2026-01-10 20:00 that start() passes,
    // which is what makes a bulletin old or new.
    const time_t old = testing::localTime(2026, 1, 2, 9, 0);
    const time_t fresh = testing::localTime(2026, 1, 12, 18, 30);
    for (const fs::directory_entry& entry : fs::directory_iterator(samples / "display")) {
      std::string name = entry.path().filename().string();
      bool isNew =
          name.starts_with("BLT-2.") || name.starts_with("BLT-5.") || name.starts_with("BLT-7.");
      board.write("display/" + name, testing::readWholeFile(entry.path().string()),
                  isNew ? fresh : old);
    }
    board.write("QUORVEX.INI", testing::readWholeFile((samples / "QUORVEX.INI").string()));
    fs::create_directories(board.path + "/downloads");
  }

  /// Starts quorvex in an 80x25 pane; the pane notes the terminal's mode before and after.
  void start(const std::vector<std::string>& hostOptions) {
    // The && chain starts quorvex only if the folder and the saved mode are there. The semicolons
    // after it record status and mode-after however quorvex ended, and the final sleep keeps the
    // pane open so its last screen can still be captured.
    std::string command = "cd " + shellQuote(board.path) + " && stty -g > mode-before && " +
                          shellQuote(QUORVEX_BINARY) + " --display-dir display/" +
                          " --last-call '2026-01-10 20:00' --download-dir downloads";
    for (const std::string& option : hostOptions) command += " " + shellQuote(option);
    command += " -- -F QUORVEX.INI 2> errors; echo $? > status; stty -g > mode-after; echo " +
               std::string(kDoneMark) + "; exec sleep 3600";
    // The settings travel inside the pane's own command, so quorvex gets the test's sanitizer
    // options whatever environment tmux hands on.
    std::string exports = "export LC_ALL=C.UTF-8; ";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        exports += "export " + std::string(name) + "=" + shellQuote(value) + "; ";
      }
    }
    // -f /dev/null keeps a developer's tmux configuration out, and -d starts the session without
    // attaching it, so the test needs no terminal itself. The fixed size matters to the paging
    // steps, which depend on how much fits on a screen.
    ASSERT_TRUE(
        runProgram({"env", "LC_ALL=C.UTF-8", "tmux", "-u", "-L", socket, "-f", "/dev/null",
                    "new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", exports + command}))
        << "tmux did not start";
  }

  // Captures the pane as text, with its SGR sequences when colours is set. A failed capture gives
  // an empty string, which a polling caller simply sees as not ready yet.
  std::string screen(bool colours = false) {
    std::vector<std::string> argv{"tmux", "-u", "-L", socket, "capture-pane", "-p", "-t", "0"};
    if (colours) argv.push_back("-e");
    return runProgram(argv).value_or("");
  }

  /// Polls the screen until ready says yes, within a generous bound.
  bool waitFor(const std::function<bool(const std::string&)>& ready, bool colours = false) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The screen is looked at once before the deadline is first checked, and captured anew for
    // each try.
    do {
      if (ready(screen(colours))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  /// Waits until text is on the screen and gone is not.
  ::testing::AssertionResult shows(const std::string& text, const std::string& gone = "") {
    // Both conditions are judged on the same capture, so text from one moment is never paired with
    // an absence from another.
    bool ready = waitFor([&](const std::string& s) {
      return s.find(text) != std::string::npos &&
             (gone.empty() || s.find(gone) == std::string::npos);
    });
    if (ready) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited for \"" << text << "\"" << (gone.empty() ? "" : " without \"" + gone + "\"")
           << "; the screen:\n"
           << screen();
  }

  // With -l tmux sends the characters as they are; press() leaves it out so that names such as
  // Enter and C-c are looked up as keys.
  void type(const std::string& keys) {
    runProgram({"tmux", "-L", socket, "send-keys", "-t", "0", "-l", keys});
  }
  void press(const std::string& keyName) {
    runProgram({"tmux", "-L", socket, "send-keys", "-t", "0", keyName});
  }

  // Names are relative to the board's folder, where the pane's shell also writes status, errors
  // and the two mode files.
  std::string file(const std::string& name) {
    return testing::readWholeFile(board.path + "/" + name);
  }

  TempDir board;
  std::string socket;
};

constexpr char kMenuTitle[] = "T H E   L A N T E R N   B B S";
// Has to agree with the bulletins that copySamples() stamps as fresh.
constexpr char kUpdatedLine[] = "Bulletins updated: 2, 5, 7";
constexpr char kPressEnter[] = "Press [Enter] to continue...";
constexpr char kClosingTitle[] = "Quorvex v.1.16 (c) 2026 the Quorvex developers";

// One process serves the whole visit, so each step starts on the screen the last one left. Steps
// wait with shows() before typing on, and mostly name a text of the previous screen that must be
// gone, so leftovers cannot pass for the new screen.
TEST_F(TerminalVisit, OneVisitOfTheSampleBoard) {
  start({});

  // The menu screen, its box drawing turned from code page 437 into UTF-8.
  ASSERT_TRUE(shows(kUpdatedLine));
  std::string menu = screen();
  for (const char* drawing : {"╔══════", "╗", "║ ░▒▓", "▓▒░ ║", "╠═══", "╟───", "╚═══", "╝",
                              "1 ► Welcome and house rules", "est. 1991"}) {
    EXPECT_NE(menu.find(drawing), std::string::npos) << drawing << " missing from\n" << menu;
  }
  EXPECT_NE(menu.find(kMenuTitle), std::string::npos);
  EXPECT_NE(menu.find("» Bulletin number, New, Download, Redraw, Quit:"), std::string::npos);

  // The updated-bulletins line in the profile's list colours: cyan text, bright white numbers.
  {
    std::string coloured = screen(true);
    size_t at = coloured.find("Bulletins updated");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the one line that holds the text. On the first line rfind finds no newline and the
    // cut starts at 0; on an unterminated last line substr stops at the end of the capture.
    size_t lineStart = coloured.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::vector<Cell> cells =
        cellsOf(coloured.substr(lineStart, coloured.find('\n', at) - lineStart));
    // The joined glyphs must begin with the expected text; only then does cells[i] exist and
    // belong to kUpdatedLine[i] in the loop below.
    std::string text;
    for (const Cell& cell : cells) text += cell.glyph;
    ASSERT_EQ(text.rfind(kUpdatedLine, 0), 0u) << text;
    for (size_t i = 0; i < std::string(kUpdatedLine).size(); ++i) {
      char c = kUpdatedLine[i];
      // Digits must be bold 37 and everything else plain 36, including the comma and space between
      // "2" and "5".
      bool number = c >= '0' && c <= '9';
      EXPECT_EQ(cells[i].foreground, number ? 37 : 36) << "column " << i << " '" << c << "'";
      EXPECT_EQ(cells[i].bold, number) << "column " << i << " '" << c << "'";
    }
  }

  // A bulletin by number; control-range glyphs of the file shown as glyphs.
  type("1");
  press("Enter");
  ASSERT_TRUE(shows("Welcome aboard", kMenuTitle));
  ASSERT_TRUE(shows(kPressEnter));
  EXPECT_NE(screen().find("☺  Have a good call!"), std::string::npos) << screen();
  press("Enter");
  ASSERT_TRUE(shows(kUpdatedLine, "Welcome aboard"));

  // A bulletin that does not exist.
  type("9");
  press("Enter");
  ASSERT_TRUE(shows("Bulletin 9 does not exist. Press [Enter] to continue..."));
  press("Enter");
  ASSERT_TRUE(shows(kMenuTitle, "does not exist"));

  // The long plain bulletin pauses at each screenful; Q stops it.
  type("4");
  press("Enter");
  ASSERT_TRUE(shows(kMorePrompt, kMenuTitle));
  EXPECT_NE(screen().find("A short history of the Lantern"), std::string::npos) << screen();
  // The line for 2000 belongs to the second screenful, so finding it here would mean the text ran
  // on without pausing.
  EXPECT_EQ(screen().find("2000 │"), std::string::npos) << "the first screenful went past";
  type(" ");
  ASSERT_TRUE(shows("2000 │ Nothing happens at midnight"));
  // The prompt is back after the second screenful, so there is still more of the bulletin for Q to
  // cut off.
  EXPECT_NE(screen().find(kMorePrompt), std::string::npos) << screen();
  // The pager takes a single key, without the Enter that menu commands are given.
  type("q");
  ASSERT_TRUE(shows(kPressEnter, kMorePrompt));
  EXPECT_EQ(screen().find("End of bulletin 4"), std::string::npos) << "shown after Q";
  press("Enter");
  ASSERT_TRUE(shows(kMenuTitle, kPressEnter));

  // N reads the new bulletins, 2, 5 and 7, and none of the old ones.
  type("n");
  press("Enter");
  ASSERT_TRUE(shows("New in the files area", kMenuTitle));
  ASSERT_TRUE(shows("» [Enter] next, Repeat, Download, Quit:"));
  press("Enter");
  ASSERT_TRUE(shows("Winter meet-up at the pier"));
  press("Enter");
  ASSERT_TRUE(shows("Top uploaders of the month"));
  EXPECT_NE(screen().find("┌─────┬───"), std::string::npos) << screen();
  for (const char* old :
       {"Welcome aboard", "A guide to the message areas", "drawn for the Lantern by its sysop"}) {
    EXPECT_EQ(screen().find(old), std::string::npos) << old << " is not new";
  }
  press("Enter");
  ASSERT_TRUE(shows(kMenuTitle, "The five callers who filled"));

  // D asks for the number, then which form; the file lands in the download folder.
  type("d");
  press("Enter");
  ASSERT_TRUE(shows("Enter number of bulletin to download:"));
  type("7");
  press("Enter");
  ASSERT_TRUE(
      shows("This bulletin is available in ANSI and ASCII. Download which one? (Ansi/aScii)"));
  type("s");
  ASSERT_TRUE(shows("Sent BLT-7.ASC"));
  EXPECT_NE(screen().find("[Press Enter]"), std::string::npos) << screen();
  EXPECT_EQ(file("downloads/BLT-7.ASC"), file("display/BLT-7.ASC"));
  press("Enter");
  ASSERT_TRUE(shows(kMenuTitle, "Sent BLT-7.ASC"));

  // Q: the closing title, then the terminal as it was.
  type("q");
  press("Enter");
  ASSERT_TRUE(shows(kClosingTitle, kMenuTitle));
  ASSERT_TRUE(shows(kDoneMark));
  EXPECT_EQ(file("status"), "0\n");
  EXPECT_EQ(file("errors"), "");
  // Two empty files would also compare equal, so the saved mode must have content for the next
  // check to mean anything.
  EXPECT_FALSE(file("mode-before").empty());
  EXPECT_EQ(file("mode-after"), file("mode-before"));
}

// Interrupts the visit at the menu prompt and checks that it still ends in order: exit status 0,
// nothing on standard error and the terminal mode restored, but without the closing title.
TEST_F(TerminalVisit, CtrlCEndsTheVisitAndGivesTheTerminalBack) {
  start({"--mono"});
  ASSERT_TRUE(shows(kUpdatedLine));
  // The whole screen goes through cellsOf in one call; its newlines simply become cells of their
  // own.
  for (const Cell& cell : cellsOf(screen(true))) {
    ASSERT_EQ(cell.foreground, 39) << "colour for a monochrome caller at '" << cell.glyph << "'";
  }
  EXPECT_NE(screen().find("» Bulletin number, N)ew, D)ownload"), std::string::npos) << screen();
  // No Enter follows, so the interrupt arrives while a command is half typed.
  type("1");
  press("C-c");
  ASSERT_TRUE(shows(kDoneMark));
  EXPECT_EQ(screen().find(kClosingTitle), std::string::npos) << "a hangup shows no title";
  // Had the signal killed quorvex, the shell would have recorded 130, which is 128 plus SIGINT's
  // 2.
  EXPECT_EQ(file("status"), "0\n");
  EXPECT_EQ(file("errors"), "");
  EXPECT_EQ(file("mode-after"), file("mode-before"));
}

}  // namespace
}  // namespace quorvex
