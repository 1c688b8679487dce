// Hostile profiles, display directories and caller input through the real quorvex binary:
// each must end in a clear message or a clean run, never a crash, a hang or a wrong result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/trace_lines.h"
#include "support/unprivileged.h"
#include "visit/trace.h"

namespace quorvex {
namespace {

using testing::TempDir;

// Runs the quorvex binary as a child process on a board built in a temporary directory, and judges
// it by exit status, stderr and trace. Board lays out the files and runBoard starts the binary,
// waits for it and collects an Outcome. The table tests go through expectCleanRun, which prepares
// a board, runs it and searches the trace for expected and forbidden text. The hangup test calls
// runBoard itself: one whole visit first, then the same visit cut off at each input line, with the
// whole trace as the model.
constexpr unsigned kHangLimitSeconds = 20;  // far beyond any honest run, even sanitized

// Cases reuse the tail of this text with substr(24), which skips "[General]\n" (10 bytes) and
// "ShowFile=MENU\n" (14 bytes) and starts at ListNew. Changing either of the first two lines means
// changing that number.
const std::string kProfile =
    "[General]\nShowFile=MENU\nListNew=True\n"
    "[PromptColor]\nMenu=C-Menu>\nMenuNX=C-NX>\nAuto=C-Auto>\nAutoNX=C-AutoNX>\n";

/// A board in a temporary directory: bbs/ with the module's profile, disp/ the display files.
struct Board {
  Board() {
    std::filesystem::create_directories(dir.path + "/bbs");
    std::filesystem::create_directories(dir.path + "/disp");
    std::filesystem::create_directories(dir.path + "/received");
    // The unprivileged runs must be able to write here, and chmod sets the mode whatever the umask
    // was.
    chmod((dir.path + "/received").c_str(), 0777);
  }
  // The name matches the --module path in runBoard except for the extension.
  std::string profile() const { return dir.path + "/bbs/QUORVEX.INI"; }
  // Ends in a slash, as the "File not found" texts expect when a name follows $DISP directly.
  std::string display() const { return dir.path + "/disp/"; }
  /// Writes a display file dated after (isNew) or before the caller's last call.
  void show(const std::string& name, bool isNew = true, const std::string& content = "screen") {
    // The dates fall on either side of the last call that runBoard passes, 2025-01-01 12:00: June
    // 2025 is new and June 2024 is old.
    dir.write("disp/" + name, content, testing::localTime(isNew ? 2025 : 2024, 6, 2, 12, 0));
  }
  /// The usual board: a profile, a menu screen, new bulletin 7 and old bulletin 3.
  void standard() {
    dir.write("bbs/QUORVEX.INI", kProfile);
    show("MENU.ANS");
    // With these two, an updated list holds 7 but not 3, though 3 can still be asked for.
    show("BLT-7.ANS", true);
    show("BLT-3.ASC", false);
  }
  TempDir dir;
};

/// How one run of the binary ended, and its trace.
struct Outcome {
  int status = -1;  // exit status, 128 + signal when killed, 126 when privileges failed
  std::vector<std::string> trace;
  std::string err;
  // Every line ends in a line feed, so an expected text with line feeds inside matches only
  // consecutive trace lines.
  std::string traceText() const {
    std::string text;
    for (const std::string& line : trace) text += line + "\n";
    return text;
  }
};

/// Runs quorvex on the board with keys as the caller's input. With unprivileged, it runs as
/// an unprivileged user (see support/unprivileged.h), since root reads files whatever their
/// mode. A run that takes too long is killed, and shows up as status 128 + SIGALRM.
Outcome runBoard(const Board& board, const std::string& keys,
                 const std::vector<std::string>& moduleArguments = {"-N"},
                 bool unprivileged = false) {
  const std::string binary = unprivileged ? testing::unprivilegedQuorvex() : QUORVEX_BINARY;
  const std::string input = board.dir.write("keys", keys);
  // The trace file is created here and opened to all users below, so the unprivileged child can
  // write it without any right to create files in the directory.
  const std::string tracePath = board.dir.write("trace", "");
  const std::string errPath = board.dir.write("stderr", "");
  // Lets the unprivileged user enter the temporary directory.
  chmod(board.dir.path.c_str(), 0755);
  chmod(tracePath.c_str(), 0666);
  // The "--" ends the host's own options; what is appended after it goes to the module.
  std::vector<std::string> arguments{binary,
                                     "--display-dir",
                                     board.display(),
                                     "--module",
                                     board.dir.path + "/bbs/QUORVEX.EXE",
                                     "--input",
                                     input,
                                     "--trace",
                                     tracePath,
                                     "--last-call",
                                     "2025-01-01 12:00",
                                     "--download-dir",
                                     board.dir.path + "/received",
                                     "--"};
  arguments.insert(arguments.end(), moduleArguments.begin(), moduleArguments.end());
  // Opened before the child gives up its privileges, so stderr.txt-style access rights play no
  // part. Close-on-exec drops this descriptor, but the dup2 copy on descriptor 2 survives the
  // exec.
  int errFd = open(errPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  pid_t child = fork();
  if (child == 0) {
    // Caller input comes from the --input file, so standard input is empty and the screen output
    // is thrown away.
    int nullFd = open("/dev/null", O_RDWR);
    dup2(nullFd, 0);
    dup2(nullFd, 1);
    dup2(errFd, 2);
    // Privileges go only after the redirections, and failure gets its own status so that it cannot
    // pass for a result of quorvex.
    if (unprivileged && !testing::becomeUnprivileged()) _exit(126);
    // SIGALRM ends a process that does not handle it, so a hang shows up as a failed status
    // instead of blocking the waitpid below.
    alarm(kHangLimitSeconds);  // stays armed across exec
    std::vector<char*> argv;
    // The pointers lead into arguments, which therefore must not change before execv; the null
    // pointer after them ends the list.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and buffered output that
    // the child copied from the test process.
    _exit(127);
  }
  close(errFd);
  int status = 0;
  waitpid(child, &status, 0);
  Outcome outcome;
  // An exit status is kept as it is, while death by signal 11 becomes 139, so a crash cannot look
  // like a clean 0.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after waitpid, when the child can no longer add to the files.
  outcome.trace = testing::splitLines(testing::readWholeFile(tracePath));
  outcome.err = testing::readWholeFile(errPath);
  return outcome;
}

/// Bytes as they stand inside a quoted trace line.
std::string traced(std::string_view bytes) {
  std::string text = quoteTrace(bytes);
  // Drops the quotes that quoteTrace puts at both ends, so that the text can be sought in the
  // middle of a longer line.
  return text.substr(1, text.size() - 2);
}

/// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the NUL that ends the literal, so N - 1 drops that one and keeps those inside:
  // "\0Q\n" has N = 4 and gives three bytes.
  return std::string(literal, N - 1);
}

// Gives the message as the trace escapes it. A $DISP in the pattern passes through and is replaced
// later by expectCleanRun.
std::string fileNotFound(const std::string& pattern) {
  return traced(
      "\x01"
      "File not found: '"
      "\x03" +
      pattern +
      "\x01"
      "'");
}

/// True when stderr holds no more than the host's notices: no sanitizer or runtime report.
bool quiet(const std::string& err) {
  return err.find("Sanitizer") == std::string::npos &&
         err.find("runtime error") == std::string::npos &&
         err.find("terminate") == std::string::npos;
}

// Each entry of shown is sought on its own, so order between entries is not checked; an entry with
// line feeds inside does demand neighbouring lines.
struct HostileCase {
  const char* name;
  std::function<void(Board&)> setUp;
  std::string keys;
  std::vector<std::string> shown;     // what the trace must hold
  std::vector<std::string> notShown;  // what it must not
};

/// Runs one case on a fresh board: a clean run whose trace shows what the case expects.
void expectCleanRun(const HostileCase& c, bool unprivileged = false) {
  SCOPED_TRACE(c.name);
  Board board;
  c.setUp(board);
  Outcome outcome = runBoard(board, c.keys, {"-N"}, unprivileged);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(quiet(outcome.err)) << outcome.err;
  // Stops here on an empty trace, since back() needs at least one line.
  ASSERT_FALSE(outcome.trace.empty());
  // The module came back by itself; a visit that ran out of input would end in "hangup".
  EXPECT_EQ(outcome.trace.back(), "return");
  std::string trace = outcome.traceText();
  // Taken by value because the placeholder is replaced in it.
  for (std::string expected : c.shown) {
    // The display directory is known only at run time, so every $DISP, five characters long, is
    // swapped for its path in trace form until none is left.
    for (size_t at; (at = expected.find("$DISP")) != std::string::npos;) {
      expected.replace(at, 5, traced(board.display()));
    }
    // The trace in the failure message is capped, as some cases use input of a megabyte.
    EXPECT_NE(trace.find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                       << trace.substr(0, 4000);
  }
  for (const std::string& unexpected : c.notShown) {
    EXPECT_EQ(trace.find(unexpected), std::string::npos) << "present: " << unexpected;
  }
}

std::string updatedList(const std::string& numbers) {
  // The numbers must follow the heading line directly. With "write \"7\"" and then "write
  // \"\\x0a\"" the list has to end after 7, so any further bulletin breaks the match.
  return "write \"Bulletins updated: \"\n" + numbers;
}

TEST(HostileInputs, EndInAMessageOrACleanRun) {
  // Goes through bytes because of the NULs inside, and is split after \x7f because the E of ELF is
  // a hex digit.
  const std::string binaryBytes = bytes(
      "\x7f"
      "ELF\x02\x01\x01\x00\x00\xff\xfe\x1a\x00[Gen\x00");
  std::string megabyteLine(1 << 20, 'x');
  HostileCase cases[] = {
      {"binary profile",
       [&](Board& b) {
         b.standard();
         // Nothing usable is left in the profile, so the menu name is empty and the message shows
         // the bare directory followed by ".A*".
         b.dir.write("bbs/QUORVEX.INI", binaryBytes + binaryBytes);
       },
       "Q\n",
       {fileNotFound("$DISP.A*")},
       {"readLine"}},
      {"NUL inside a prompt line",
       [](Board& b) {
         b.standard();
         // The NUL is part of the prompt: it must come out as \x00 with the text after it intact.
         b.dir.write("bbs/QUORVEX.INI",
                     bytes("[General]\nShowFile=MENU\nListNew=0\n[PromptColor]\nMenu=Com\0mand>\n"
                           "MenuNX=n\nAuto=a\nAutoNX=x\n"));
       },
       "Q\n",
       {"write \"Com\\x00mand>\"\nreadLine 4 0x80 \"Q\"\nreturn"},
       {}},
      {"NUL inside a section header",
       [](Board& b) {
         b.standard();
         // The damaged header does not count as [General], so the ShowFile below it goes unread
         // and the menu name stays empty.
         b.dir.write("bbs/QUORVEX.INI",
                     bytes("[Gen\0eral]\nShowFile=MENU\n") + kProfile.substr(24));
       },
       "Q\n",
       {fileNotFound("$DISP.A*")},
       {}},
      {"NUL in the menu screen's name, with a file named by the part before it",
       [](Board& b) {
         b.standard();
         // Both MENU and MENU.ANS now exist, so a lookup that cut the name at the NUL would find a
         // file; the case expects the not-found message instead.
         b.show("MENU");
         b.dir.write("bbs/QUORVEX.INI",
                     bytes("[General]\nShowFile=MENU\0X\n") + kProfile.substr(24));
       },
       "Q\n",
       {traced("\x01"
               "File not found: '"
               "\x03") +
        "$DISP" + "MENU"},
       {"menu 5", "readLine"}},
      {"a line of a megabyte before the keys",
       [&](Board& b) {
         b.standard();
         // The long line appears once without an equals sign and once as a key with an empty
         // value. The settings between and after them must still be read.
         b.dir.write("bbs/QUORVEX.INI", "[General]\n" + megabyteLine + "\nShowFile=MENU\n" +
                                            megabyteLine + "=\n" + kProfile.substr(24));
       },
       "Q\n",
       {"menu 5 \"MENU\"", "write \"C-Menu>\"\nreadLine 4 0x80 \"Q\"\nreturn"},
       {}},
      {"profile that is a directory",
       [](Board& b) {
         b.standard();
         std::filesystem::remove(b.profile());
         std::filesystem::create_directories(b.profile() + "/sub");
       },
       "Q\n",
       {fileNotFound("$DISP.A*")},
       {}},
      {"profile that is a FIFO",
       [](Board& b) {
         b.standard();
         std::filesystem::remove(b.profile());
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
         // failed ASSERT_EQ leaves only this lambda, not the case.
         ASSERT_EQ(mkfifo(b.profile().c_str(), 0644), 0);
       },
       "Q\n",
       {fileNotFound("$DISP.A*")},
       {}},
      {"bulletin and menu names that are directories",
       [](Board& b) {
         b.standard();
         // A directory with a bulletin's name must neither be listed as updated nor be shown on
         // request.
         std::filesystem::create_directories(b.display() + "BLT-5.ANS");
         std::filesystem::create_directories(b.display() + "MENU.ASC");
       },
       "5\n\n7\n\nQ\n",
       {updatedList("write \"7\"\nwrite \"\\x0a\""), testing::doesNotExist("5"),
        "menu 5 \"BLT-7\""},
       {"menu 5 \"BLT-5\""}},
      {"display files that are FIFOs",
       [](Board& b) {
         b.standard();
         ASSERT_EQ(mkfifo((b.display() + "BLT-5.ANS").c_str(), 0644), 0);
         ASSERT_EQ(mkfifo((b.display() + "MENU.ASC").c_str(), 0644), 0);
       },
       "5\n\n7\n\nQ\n",
       {updatedList("write \"7\"\nwrite \"\\x0a\""), testing::doesNotExist("5"),
        "menu 5 \"BLT-7\""},
       {"menu 5 \"BLT-5\""}},
      {"dangling links",
       [](Board& b) {
         b.standard();
         // One link has an absolute target and the other a relative one. Neither target exists, so
         // neither 4 nor 6 may be listed.
         std::filesystem::create_symlink(b.display() + "GONE.ANS", b.display() + "BLT-4.ANS");
         std::filesystem::create_symlink("nowhere", b.display() + "BLT-6.ASC");
       },
       "4\n\nQ\n",
       {updatedList("write \"7\"\nwrite \"\\x0a\""), testing::doesNotExist("4")},
       {}},
      {"a dangling link as the only menu screen",
       [](Board& b) {
         b.standard();
         std::filesystem::remove(b.display() + "MENU.ANS");
         // The profile is readable here, so the message carries the name MENU, unlike in the cases
         // with a broken profile.
         std::filesystem::create_symlink("nowhere", b.display() + "MENU.ANS");
       },
       "Q\n",
       {fileNotFound("$DISPMENU.A*")},
       {"readLine"}},
      {"file names with control bytes and invalid UTF-8",
       [](Board& b) {
         b.standard();
         // The number ends at the first byte that is no digit, so this file is listed as 8 and the
         // next one as 9.
         b.show("BLT-8\x1b[2J.ANS");
         b.show("BLT-9\xff\xfe.ASC");
         // No digit follows the root name, so this file stays out of the list.
         b.show("BLT-\x01\x03.ANS");
         b.show("\xc3\x28\x0a.ANS");
         // Dated before the last call: absent from the updated list, but still shown when the
         // caller asks for 12.
         b.show("BLT-12\x7f.ANS", false);
       },
       "12\n\n8\n\nQ\n",
       {updatedList("write \"7\"\nwrite \", 8\"\nwrite \", 9\"\nwrite \"\\x0a\""),
        "menu 5 \"BLT-12\"", "menu 5 \"BLT-8\""},
       {}},
      {"prompt, root name and menu name holding %s%n",
       [](Board& b) {
         b.show("MENU.ANS");
         b.show("%n%s-3.ANS");
         // Percent signs in the root name and the prompt must come out as plain text; used as a
         // printf format, %n and %s would read arguments that were never passed.
         b.dir.write("bbs/QUORVEX.INI",
                     "[General]\nShowFile=MENU\nRootName=%n%s-\nListNew=1\n"
                     "[PromptColor]\nMenu=%s%n%d%x>\nMenuNX=n\nAuto=a\nAutoNX=x\n");
       },
       "3\n\nQ\n",
       {updatedList("write \"3\""), "write \"%s%n%d%x>\"", "menu 5 \"%n%s-3\""},
       {}},
      {"a menu name holding %s%n that does not exist",
       [](Board& b) {
         b.standard();
         b.dir.write("bbs/QUORVEX.INI", "[General]\nShowFile=%s%n\n" + kProfile.substr(24));
       },
       "Q\n",
       {fileNotFound("$DISP%s%n.A*")},
       {}},
      {"caller input with NUL, DEL, escape sequences and high bytes",
       [](Board& b) { b.standard(); },
       bytes("1\x7f"
             "7\n\n\x1b[A\x1bOP3\x00\n\n\xff\xfe\x80\n\x1b\x1b\n\0Q\n"),
       {"readLine 4 0x80 \"7\"\nwrite \"\\x0c\"\nmenu 5 \"BLT-7\"",
        "readLine 4 0x80 \"3\"\nwrite \"\\x0c\"\nmenu 5 \"BLT-3\"",
        "readLine 4 0x80 \"\\xff\\xfe\\x80\"\nwrite \"\\x0c\"\nmenu 5 \"MENU\"",
        "readLine 4 0x80 \"\"\nwrite \"\\x0c\"\nmenu 5 \"MENU\"", "readLine 4 0x80 \"Q\"\nreturn"},
       {}},
  };
  for (const HostileCase& c : cases) expectCleanRun(c);
}

TEST(HostileInputs, UnreadableFilesAsAnUnprivilegedUser) {
  // Without a way to drop privileges the cases would prove nothing, so they are skipped.
  if (std::optional<std::string> why = testing::whyNotUnprivileged()) GTEST_SKIP() << *why;
  const HostileCase cases[] = {
      {"unreadable profile",
       [](Board& b) {
         b.standard();
         // An unreadable profile has the same outcome as an empty one: no menu name in the
         // message.
         chmod(b.profile().c_str(), 0);
       },
       "Q\n",
       {fileNotFound("$DISP.A*")},
       {}},
      {"unreadable display directory",
       [](Board& b) {
         b.standard();
         // The profile can still be read, so MENU is known and only its screen cannot be found.
         chmod(b.display().c_str(), 0);
       },
       "Q\n",
       {fileNotFound("$DISPMENU.A*")},
       {"menu 5"}},
  };
  for (const HostileCase& c : cases) expectCleanRun(c, true);
}

/// True when a trace line is where the host consumes a line of the caller's input: a read
/// (logged once it has its line) or a text ending in TAB (logged before it waits for Enter).
enum class Consumes { No, BeforeLine, AfterLine };
Consumes consumes(const std::string& line) {
  // The line is written only when input has arrived, so a hangup at this read leaves it out of the
  // trace.
  if (line.starts_with("readLine ") || line.starts_with("waitForKey ")) return Consumes::BeforeLine;
  // Matches the escaped TAB and the closing quote. The text is logged before the wait, so it stays
  // in the trace when the caller hangs up there.
  if (line.starts_with("write ") && line.ends_with("\\x09\"")) return Consumes::AfterLine;
  return Consumes::No;
}

TEST(HostileInputs, AHangupAtEveryReadEndsTheVisitCleanly) {
  // Each visit's keys must be used up to the last line, since the test pairs every line with the
  // place in the trace that takes it.
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string keys;
  } visits[] = {
      {"menu, bulletins, downloads and the reader",
       {"-N"},
       "7\n\n99\n\nD\n7\nA\nD\n5\n\nD\n42\n\nN\nR\n\nD\nS\nQ\n"},
      {"auto-read", {"-N", "-F$BBS/auto.ini"}, "R\n\nD\n\nD\nA\n"},
      {"option error", {"/x"}, "\n"},
      {"closing screen after the menu", {}, "3\n\nQ\n"},
  };
  for (const auto& v : visits) {
    SCOPED_TRACE(v.name);
    Board board;
    board.standard();
    // Gives bulletin 7 an .ASC beside its .ANS, so both forms are on offer.
    board.show("BLT-7.ASC", false);
    board.show("BLT-5.A01");  // in the catalogue, but with neither form to send
    // The profile without the ShowFile line but with AutoRead, chosen by the -F argument of the
    // second visit.
    board.dir.write("bbs/auto.ini", "[General]\nAutoRead=1\n" + kProfile.substr(24));
    // Copied because the table is const and the board's path is known only now.
    std::vector<std::string> arguments = v.arguments;
    for (std::string& argument : arguments) {
      if (size_t at = argument.find("$BBS"); at != std::string::npos) {
        argument.replace(at, 4, board.dir.path + "/bbs");
      }
    }
    // The uncut run is the model for the shorter ones, so it must end cleanly before anything is
    // compared with it.
    Outcome whole = runBoard(board, v.keys, arguments);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_FALSE(whole.trace.empty());
    ASSERT_EQ(whole.trace.back(), "return");

    // Where each input line is taken, as a count of trace lines before the hangup.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < whole.trace.size(); ++i) {
      Consumes at = consumes(whole.trace[i]);
      if (at == Consumes::BeforeLine) cuts.push_back(i);
      if (at == Consumes::AfterLine) cuts.push_back(i + 1);
    }
    // One cut for each input line. Otherwise cuts[given] below would belong to another line or lie
    // past the end.
    ASSERT_EQ(cuts.size(), testing::splitLines(v.keys).size()) << whole.traceText();

    std::vector<std::string> lines = testing::splitLines(v.keys);
    // Runs from no input at all to all lines but the last; the full input was the run above.
    for (size_t given = 0; given < lines.size(); ++given) {
      std::string keys;
      for (size_t i = 0; i < given; ++i) keys += lines[i] + "\n";
      // The board is reused, but runBoard writes new key, trace and stderr files each time.
      Outcome cut = runBoard(board, keys, arguments);
      SCOPED_TRACE("after " + std::to_string(given) + " lines");
      // A hangup is an ordinary end of a visit, so the exit status is still 0.
      EXPECT_EQ(cut.status, 0) << cut.err;
      EXPECT_TRUE(quiet(cut.err)) << cut.err;
      // The shortened visit must match the whole one up to the cut and then add nothing but
      // "hangup".
      std::vector<std::string> expected(whole.trace.begin(), whole.trace.begin() + cuts[given]);
      expected.push_back("hangup");
      EXPECT_EQ(cut.trace, expected);
    }
  }
}

}  // namespace
}  // namespace quorvex
