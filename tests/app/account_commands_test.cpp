// The sysop's account commands, run as the quorvex program with the password on a pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "accounts/account_time.h"
#include "accounts/password.h"
#include "app/parse_host_options.h"
#include "login/password_prompt.h"
#include "support/parse_arguments.h"
#include "support/postgres_server.h"
#include "support/pseudo_terminal.h"
#include "support/store_fixture.h"

namespace quorvex {
namespace {

using testing::localTime;
using testing::parseArguments;
using testing::ProgramRun;
using testing::runWithInput;
using testing::splitLines;
using testing::StoreFixture;

// The time passwordIs allows for one hash check. Anything but a match comes back as false there,
// so a bound too tight for a slow machine could pass for a wrong password.
constexpr std::chrono::seconds kGenerous(10);

// Inherits the fixture so that the program started by run and the stores a test opens itself with
// open() work on the same file. Tests act through one and check through the other.
struct Commands : StoreFixture {
  ProgramRun run(std::vector<std::string> arguments, const std::string& input = "") {
    // The arguments are taken by value, so adding to them leaves a caller's table of cases
    // untouched. A call with --unlock Carol runs as --users path --unlock Carol.
    arguments.insert(arguments.begin(), {"--users", path});
    return runWithInput(arguments, input);
  }
  bool passwordIs(const std::string& handle, const std::string& password) {
    // The handle must exist, since the result of find is dereferenced unchecked. The store is
    // opened afresh, so the hash is the one a program run has just written, and the temporaries
    // holding it last until the whole return expression is done.
    HashLimiter limiter(dir.path + "/check-slots", 1);
    return verifyPassword(open()->find(handle)->passwordHash, password, limiter,
                          Clock::now() + kGenerous) == PasswordCheck::Match;
  }
};

// The tries are reserved and the lock-out is asked for under this one address, so the question is
// about the same caller as the tries.
constexpr char kStranger[] = "127.0.7.1";

/// Fills the hour's wrong tries of alice from a stranger's address.
void lockOut(AccountStore& store, UtcSeconds now) {
  // Every one of the kLockoutFailures tries must still be granted, all at the same moment; only
  // after the last one is lockOut expected to give an end time. A failed ASSERT here leaves just
  // this helper, not the test that called it.
  for (int i = 0; i < kLockoutFailures; ++i) {
    ASSERT_TRUE(store.reserveGuess("alice", kStranger, now).granted);
  }
  ASSERT_TRUE(store.lockOut("alice", kStranger, now).until);
}

TEST(AccountCommands, AddedUsersAreListedWithTheirCallsInLocalTime) {
  Commands commands;
  ProgramRun added = commands.run({"--add-user", "Alice"}, "open sesame\n");
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added user Alice.\n");
  EXPECT_EQ(added.err.find("open sesame"), std::string::npos);
  // This password ends in CR LF, the one before in LF alone. The check below matches only if both
  // bytes were cut off before hashing; a carriage return left in would make a different password.
  ASSERT_EQ(commands.run({"--add-user", "bob the builder"}, "can we fix it\r\n").status, 0);
  EXPECT_TRUE(commands.passwordIs("alice", "open sesame"));
  EXPECT_TRUE(commands.passwordIs("Bob The Builder", "can we fix it")) << "line end kept";

  auto store = commands.open();
  // Built from local wall-clock values, so the texts expected below hold in whatever time zone the
  // test runs.
  UtcSeconds first = localTime(2026, 1, 2, 3, 4), second = localTime(2026, 12, 22, 18, 30);
  ASSERT_EQ(store->recordVisit({newVisitId(), "alice", first}), VisitRecorded::Counted);
  ASSERT_EQ(store->recordVisit({newVisitId(), "alice", second}), VisitRecorded::Counted);
  ProgramRun listed = commands.run({"--list-users"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Written to a pipe, the fields are separated by tabs, and a row without a lock ends in a tab
  // because its last field is empty. Of Alice's two visits the earlier is her first call and the
  // later her previous one; Bob, who has none, shows never twice and a count of 0.
  EXPECT_EQ(splitLines(listed.out), (std::vector<std::string>{
                                        "handle\tfirst call\tprevious call\tcalls\tcharset\tlock",
                                        "Alice\t2026-01-02 03:04\t2026-12-22 18:30\t2\tauto\t",
                                        "bob the builder\tnever\tnever\t0\tauto\t",
                                    }));
}

TEST(AccountCommands, EmptyStoreListsTheHeaderOnly) {
  Commands commands;
  ProgramRun listed = commands.run({"--list-users"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The whole output is compared rather than its split lines, so the line end after the header is
  // checked as well.
  EXPECT_EQ(listed.out, "handle\tfirst call\tprevious call\tcalls\tcharset\tlock\n");
}

TEST(AccountCommands, RefusalsSayWhyExitOneAndChangeNothing) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string message;
  };
  // The lengths sit just past or well past the limits: 31 characters for a handle of at most 30,
  // the 5 of "short" against a minimum of 6, 200 against 128. ALICE collides with Alice because
  // handles are compared without regard to case, and the message repeats the handle as it was
  // typed. Empty input is a pipe that closes without a line.
  const Case cases[] = {
      {{"--add-user", "ALICE"}, "other password\n", "exists already: ALICE"},
      {{"--add-user", " Carol"}, "password\n", "cannot begin or end with a blank"},
      {{"--add-user", std::string(31, 'c')}, "password\n", "at most 30 characters"},
      {{"--add-user", "Carol"}, "short\n", "at least 6 characters"},
      {{"--add-user", "Carol"}, std::string(200, 'p') + "\n", "at most 128 characters"},
      {{"--add-user", "Carol"}, "", "no password given"},
      {{"--remove-user", "Carol"}, "", "no such user: Carol"},
      {{"--reset-password", "Carol"}, "password\n", "no such user: Carol"},
      {{"--reset-password", "alice"}, "short\n", "at least 6 characters"},
  };
  // All cases run against the same store, one after another, so the single check after the loop
  // catches a change made by any of them.
  for (const Case& c : cases) {
    ProgramRun run = commands.run(c.arguments, c.input);
    EXPECT_EQ(run.status, 1) << c.arguments[0] << ' ' << c.arguments[1];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  std::vector<Account> accounts = commands.open()->list();
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_TRUE(commands.passwordIs("alice", "open sesame"));
}

TEST(AccountCommands, RemovingWithoutATerminalNeedsYes) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  // One recorded visit gives the refusal a count to name, and 1 also tests the singular "call".
  ASSERT_EQ(commands.open()->recordVisit({newVisitId(), "alice", 1000}), VisitRecorded::Counted);
  // Piped in, even an answer that would be yes at a terminal removes nothing.
  ProgramRun refused = commands.run({"--remove-user", "alice"}, "y\n");
  // Status 2, as for a mistake in the usage, because the command line lacks --yes; a refusal such
  // as an unknown handle ends with 1.
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("nothing removed"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("Alice and her 1 call;"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("add --yes"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  ASSERT_TRUE(commands.open()->find("alice"));

  ProgramRun removed = commands.run({"--remove-user", "aLiCe", "--yes"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed user Alice.\n") << "named as stored";
  EXPECT_TRUE(commands.open()->list().empty());
}

TEST(AccountCommands, ResetPasswordReplacesItAndLiftsTheLockOut) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  // The real clock, not a fixed time: the program started below goes by its own clock, and the
  // tries must be recent by that clock too.
  std::time_t now = std::time(nullptr);
  auto store = commands.open();
  lockOut(*store, now);

  ProgramRun reset = commands.run({"--reset-password", "ALICE"}, "new and secret\n");
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_NE(reset.out.find("Alice"), std::string::npos) << reset.out;
  EXPECT_EQ(reset.out.find("new and secret"), std::string::npos);
  // Asked of the store that was opened before the program ran, so this also shows that a process
  // with the file already open sees the lock-out lifted by another.
  EXPECT_FALSE(store->lockOut("alice", kStranger, now).until);
  EXPECT_TRUE(commands.passwordIs("alice", "new and secret"));
  EXPECT_FALSE(commands.passwordIs("alice", "open sesame"));
}

TEST(AccountCommands, UnlockLiftsTheLockOutAndKeepsThePassword) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  std::time_t now = std::time(nullptr);
  auto store = commands.open();
  lockOut(*store, now);
  ProgramRun unlocked = commands.run({"--unlock", "aLiCe"});
  EXPECT_EQ(unlocked.status, 0) << unlocked.err;
  EXPECT_NE(unlocked.out.find("The lock-out of Alice is lifted."), std::string::npos)
      << unlocked.out;
  // The same moment and address that were locked out before the command, so nothing but the
  // command can account for the change; time has not moved on in this question.
  EXPECT_FALSE(store->lockOut("alice", kStranger, now).until);
  EXPECT_TRUE(commands.passwordIs("alice", "open sesame"));
  ProgramRun unknown = commands.run({"--unlock", "Carol"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no such user: Carol"), std::string::npos) << unknown.err;
}

TEST(AccountCommands, StoreThatCannotBeOpenedIsReported) {
  Commands commands;
  // Plain text without the header of an SQLite file, put where the store is expected. The error
  // must name that path, and standard output must stay empty so that a script reading the list
  // gets no partial one.
  commands.dir.write("users.db",
                     "not a database, just a note from the sysop\n" + std::string(1000, '.'));
  ProgramRun listed = commands.run({"--list-users"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.err.find(commands.path), std::string::npos) << listed.err;
  EXPECT_EQ(listed.out, "");
}

/// quorvex with arguments at a terminal of its own; the test types at terminal.
pid_t startAtTerminal(const testing::PseudoTerminal& terminal,
                      const std::vector<std::string>& arguments) {
  // The child gets the slave end as standard input, output and error, so the program finds a
  // terminal on all three before it is executed in the child's place. The parent gets the process
  // id and has to pass it to exitStatus, which reaps the child.
  pid_t child = fork();
  if (child == 0) {
    for (int fd : {0, 1, 2}) dup2(terminal.slave, fd);
    testing::execProgram(QUORVEX_BINARY, arguments);
  }
  return child;
}

/// What the terminal shows up to and including text, waiting (boundedly) for it.
std::string screenUntil(const testing::PseudoTerminal& terminal, const std::string& text,
                        std::string& screen) {
  // The caller's screen grows across calls, so text that is already in it returns at once without
  // a read. Running out of reads, or an empty one, is no failure here: the caller has to check for
  // the text itself. What was read along with the text stays in screen too.
  for (int reads = 0; reads < 100 && screen.find(text) == std::string::npos; ++reads) {
    std::string more = terminal.output(1);
    if (more.empty()) break;
    screen += more;
  }
  return screen;
}

int exitStatus(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal is given as the shell gives it, 128 plus the signal's number: SIGINT is 2,
  // so 130. This waits until the child has ended, so the test must have typed or sent what makes
  // it end.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Types first and second at the command's two password prompts; the screen up to shown.
std::string answerPasswordTwice(testing::PseudoTerminal& terminal, const std::string& first,
                                const std::string& second, const std::string& shown) {
  std::string screen;
  // Nothing is typed before its prompt is on the screen. The terminal echoes input as it arrives,
  // so a password typed before the program has turned echo off would show up and spoil the check
  // that it is never shown.
  screenUntil(terminal, "New password: ", screen);
  terminal.type(first + "\n");
  screenUntil(terminal, "again: ", screen);
  terminal.type(second + "\n");
  screenUntil(terminal, shown, screen);
  return screen;
}

TEST(AccountCommands, AtATerminalThePasswordIsTypedTwiceAndNeverShown) {
  Commands commands;
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  pid_t child = startAtTerminal(terminal, {"--users", commands.path, "--add-user", "Alice"});
  std::string screen = answerPasswordTwice(terminal, "hunter22", "hunter22", "Added user Alice.");
  EXPECT_EQ(exitStatus(child), 0) << screen;
  EXPECT_EQ(screen.find("hunter22"), std::string::npos) << screen;
  // Read after exitStatus has seen the program end, so this is the mode it left behind and not one
  // it was still about to restore.
  EXPECT_TRUE(terminal.mode().c_lflag & ECHO) << "echo is back on";
  EXPECT_TRUE(commands.passwordIs("alice", "hunter22"));
}

/// Occurrences of text in screen.
size_t countOf(const std::string& screen, const std::string& text) {
  size_t count = 0;
  // The search goes on one character after each hit, not after its end, so overlapping hits would
  // count separately: "aa" is found twice in "aaa".
  for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) {
    ++count;
  }
  return count;
}

/// Reads the terminal until it has shown text count times in all, boundedly.
void waitForNth(const testing::PseudoTerminal& terminal, const std::string& text, size_t count,
                std::string& screen) {
  // A plain search would be satisfied by a prompt left from an earlier try. Counting tells them
  // apart: at the second try the screen already holds "New password: " once, so the wait is for
  // two.
  for (int reads = 0; reads < 100 && countOf(screen, text) < count; ++reads) {
    std::string more = terminal.output(1);
    if (more.empty()) break;
    screen += more;
  }
}

TEST(AccountCommands, AtATerminalDifferingEntriesAreAskedForAgainThreeTimes) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  // Each try: what is typed at "New password: " and, unless it breaks the rules, at "again: ".
  auto answer = [](testing::PseudoTerminal& terminal, std::string& screen, size_t attempt,
                   const std::string& first, const std::string& second) {
    // This prompt comes once in each try, so the number of the try, starting at 1, is also the
    // number of prompts to wait for.
    waitForNth(terminal, "New password: ", attempt, screen);
    terminal.type(first + "\n");
    if (second.empty()) return;
    // The second prompt is skipped when the first entry breaks a rule, so its number comes from
    // the screen instead of the try. In the third try below, "again: " has been seen once, because
    // the second try was too short, and the wait is for the second. The message "Try again." does
    // not count, as it has no colon.
    waitForNth(terminal, "again: ", countOf(screen, "again: ") + 1, screen);
    terminal.type(second + "\n");
  };
  {
    testing::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    pid_t child =
        startAtTerminal(terminal, {"--users", commands.path, "--reset-password", "alice"});
    std::string screen;
    answer(terminal, screen, 1, "hunter22", "hunter23");
    answer(terminal, screen, 2, "short", "");  // too short: asked again before a second entry
    answer(terminal, screen, 3, "hunter24", "hunter24");
    screenUntil(terminal, "New password set", screen);
    EXPECT_EQ(exitStatus(child), 0) << screen;
    // The line break in front matters: the Enter typed at a hidden prompt is not echoed, so the
    // program has to start a new line itself before the message.
    EXPECT_NE(screen.find("\nThe two passwords differ. Try again."), std::string::npos) << screen;
    EXPECT_NE(screen.find("at least 6 characters. Try again."), std::string::npos) << screen;
    EXPECT_TRUE(commands.passwordIs("alice", "hunter24"));
  }
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  pid_t child = startAtTerminal(terminal, {"--users", commands.path, "--reset-password", "alice"});
  std::string screen;
  // Every pair differs, which uses up all kPasswordTries. The command must then give up with
  // status 1 and no further prompt, and leave hunter24 from the first half in force.
  for (int i = 1; i <= kPasswordTries; ++i) answer(terminal, screen, i, "hunter25", "hunter26");
  screenUntil(terminal, "quorvex: the two passwords differ", screen);
  EXPECT_EQ(exitStatus(child), 1) << screen;
  EXPECT_EQ(countOf(screen, "New password: "), size_t{kPasswordTries}) << screen;
  EXPECT_TRUE(terminal.mode().c_lflag & ECHO) << "echo is back on";
  EXPECT_TRUE(commands.passwordIs("alice", "hunter24"));
}

TEST(AccountCommands, AtATerminalTheListIsInColumnsWithCharsetAndLock) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  ASSERT_EQ(commands.run({"--add-user", "bob the builder"}, "can we fix it\n").status, 0);
  ProgramRun set = commands.run({"--set-charset", "ALICE", "cp437"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Alice's terminal reads cp437 from the next call.\n");
  EXPECT_EQ(commands.open()->find("alice")->charset, Charset::Cp437);
  ProgramRun unknown = commands.run({"--set-charset", "Carol", "utf8"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no such user: Carol"), std::string::npos) << unknown.err;

  auto store = commands.open();
  std::time_t now = std::time(nullptr);
  // Spelled out here because the lockOut helper works on alice alone, and this test needs one row
  // with a lock and one without.
  for (int i = 0; i < kLockoutFailures; ++i) {
    ASSERT_TRUE(store->reserveGuess("bob the builder", kStranger, now).granted);
  }
  // The expected text is taken from the store's own answer, since the end of the lock depends on
  // the real clock. It stands last on the last row, so waiting for it below reads the complete
  // list.
  std::string lock =
      "locked until " + localTimeText(*store->lockOut("bob the builder", kStranger, now).until);

  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  pid_t child = startAtTerminal(terminal, {"--users", commands.path, "--list-users"});
  std::string screen;
  screenUntil(terminal, lock, screen);
  EXPECT_EQ(exitStatus(child), 0) << screen;
  std::vector<std::string> lines = splitLines(screen);
  for (std::string& line : lines) {
    // A terminal turns each line end into CR LF, and splitting at the line feed leaves the
    // carriage return behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  ASSERT_GE(lines.size(), 3u) << screen;
  // A column is as wide as its longest entry plus two blanks. "bob the builder" has 15 characters,
  // so the second column starts after 17: "handle" is followed by 11 blanks and "Alice" by 12.
  // Alice has no lock, and her row ends at cp437 without trailing blanks.
  EXPECT_EQ(lines[0], "handle           first call  previous call  calls  charset  lock");
  EXPECT_EQ(lines[1], "Alice            never       never          0      cp437");
  EXPECT_EQ(lines[2], "bob the builder  never       never          0      auto     " + lock);
}

TEST(AccountCommands, InterruptedAtThePasswordPromptGivesTheTerminalItsEchoBack) {
  Commands commands;
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  pid_t child = startAtTerminal(terminal, {"--users", commands.path, "--add-user", "Alice"});
  std::string screen;
  screenUntil(terminal, "New password: ", screen);
  // Without this the check at the end would prove nothing, because echo might never have been off.
  ASSERT_FALSE(terminal.mode().c_lflag & ECHO) << screen;
  kill(child, SIGINT);
  // 130, the number that stands for an end by SIGINT, so a script calling the command can tell an
  // interruption from a refusal.
  EXPECT_EQ(exitStatus(child), 128 + SIGINT);
  EXPECT_TRUE(terminal.mode().c_lflag & ECHO);
  EXPECT_TRUE(commands.open()->list().empty());
}

TEST(AccountCommands, AtATerminalRemovingAsksFirst) {
  struct Case {
    int calls;
    std::string answer;
    std::string question;
    bool removed;
  };
  // Blanks around the answer and its case do not matter, but the word must be y or yes: "yep"
  // counts as no. An empty line takes the default, the capital N. The counts cover the plural for
  // 12 and 0 and the singular for 1.
  const Case cases[] = {
      {12, "y", "Remove Ava and her 12 calls? [y/N] ", true},
      {1, " YES ", "Remove Ava and her 1 call? [y/N] ", true},
      {0, "", "Remove Ava and her 0 calls? [y/N] ", false},
      {12, "n", "Remove Ava and her 12 calls? [y/N] ", false},
      {12, "yep", "Remove Ava and her 12 calls? [y/N] ", false},
  };
  for (const Case& c : cases) {
    Commands commands;
    ASSERT_EQ(commands.run({"--add-user", "Ava"}, "open sesame\n").status, 0);
    auto store = commands.open();
    for (int i = 0; i < c.calls; ++i) {
      ASSERT_EQ(store->recordVisit({newVisitId(), "ava", 1000 + i}), VisitRecorded::Counted);
    }
    testing::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    pid_t child = startAtTerminal(terminal, {"--users", commands.path, "--remove-user", "ava"});
    std::string screen;
    screenUntil(terminal, "[y/N] ", screen);
    // Compared as a whole and before anything is typed, so the question must be the only thing
    // shown and the echo of the answer cannot be part of it.
    EXPECT_EQ(screen, c.question);
    ASSERT_TRUE(store->find("ava")) << "nothing removed before the answer";
    terminal.type(c.answer + "\n");
    std::string result = c.removed ? "Removed user Ava." : "Nothing removed.";
    screenUntil(terminal, result, screen);
    // Declining at the terminal ends with 1, unlike the 2 for a missing --yes when there is no
    // terminal to ask at.
    EXPECT_EQ(exitStatus(child), c.removed ? 0 : 1) << screen;
    EXPECT_NE(screen.find(result), std::string::npos) << screen;
    EXPECT_EQ(store->find("ava").has_value(), !c.removed) << '"' << c.answer << '"';
  }
}

TEST(AccountCommands, BackupIsAPrivateCopyOfTheAccounts) {
  Commands commands;
  ASSERT_EQ(commands.run({"--add-user", "Alice"}, "open sesame\n").status, 0);
  ASSERT_EQ(commands.run({"--add-user", "bob the builder"}, "can we fix it\n").status, 0);
  std::string copy = commands.dir.path + "/copy.db";
  // However open the sysop's umask, the copy of every password hash is the owner's alone.
  mode_t umaskBefore = umask(0);
  ProgramRun backup = commands.run({"--backup", copy});
  umask(umaskBefore);
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out, "The accounts are copied to " + copy + ".\n");
  struct stat made {};
  ASSERT_EQ(stat(copy.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
  // The copy is used as a store in its own right, which shows it is complete: the header and two
  // accounts make three lines.
  ProgramRun listed = runWithInput({"--users", copy, "--list-users"}, "");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(splitLines(listed.out).size(), 3u) << listed.out;
  EXPECT_TRUE(commands.passwordIs("bob the builder", "can we fix it"));

  // A second backup to the same name would overwrite the first: refused, the first kept.
  ASSERT_EQ(commands.run({"--remove-user", "alice", "--yes"}).status, 0);
  std::string before = testing::readWholeFile(copy);
  ProgramRun again = commands.run({"--backup", copy});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find(copy + " exists already"), std::string::npos) << again.err;
  EXPECT_EQ(testing::readWholeFile(copy), before);

  // Nothing to copy: no store is made, and no half a backup is left.
  std::string missing = commands.dir.path + "/missing.db", orphan = commands.dir.path + "/o.db";
  // Run directly, because commands.run would put the fixture's own path in front. Opening an
  // SQLite file normally creates it when it is missing, hence the check that neither name exists
  // afterwards.
  ProgramRun none = runWithInput({"--users", missing, "--backup", orphan}, "");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(missing), std::string::npos) << none.err;
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
  EXPECT_NE(access(orphan.c_str(), F_OK), 0);
}

TEST(AccountCommands, BackupOfAPostgresStoreSaysPgDump) {
  ASSERT_TRUE(testing::postgresBinDirectory())
      << "needs PostgreSQL's server binaries (initdb, postgres), which make test installs";
  testing::PostgresFixture database;
  testing::TempDir dir;
  ProgramRun backup = runWithInput({"--users", database.uri, "--backup", dir.path + "/c.db"}, "");
  // Status 2 marks the command as wrong for this kind of store, and the check after the message
  // makes sure no file was started under the name asked for.
  EXPECT_EQ(backup.status, 2);
  EXPECT_NE(backup.err.find("pg_dump"), std::string::npos) << backup.err;
  EXPECT_NE(access((dir.path + "/c.db").c_str(), F_OK), 0);
}

TEST(AccountCommands, EverySysopActionIsLoggedNamingTheHandle) {
  Commands commands;
  std::string log = commands.dir.path + "/board.log";
  std::string copy = commands.dir.path + "/copy.db";
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string line;  // after the time and the machine
  };
  // The order matters, since all cases share one store: bob has to be added first and removed
  // last. The handle is typed in varying case, yet the log must name it as stored.
  const Case cases[] = {
      {{"--add-user", "bob the builder"}, "can we fix it\n", "sysop: add-user \"bob the builder\""},
      {{"--set-charset", "BOB THE BUILDER", "utf8"},
       "",
       "sysop: set-charset \"bob the builder\" utf8"},
      {{"--reset-password", "Bob the Builder"},
       "new and secret\n",
       "sysop: reset-password \"bob the builder\""},
      {{"--unlock", "bob the builder"}, "", "sysop: unlock \"bob the builder\""},
      {{"--backup", copy}, "", "sysop: backup to " + copy},
      {{"--remove-user", "bob the builder", "--yes"},
       "",
       "sysop: remove-user \"bob the builder\" (0 calls)"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--log", log, "--machine", "lantern"});
    ProgramRun run = commands.run(arguments, c.input);
    EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
    expected.push_back("lantern " + c.line);
  }
  std::vector<std::string> lines = splitLines(testing::readWholeFile(log));
  ASSERT_EQ(lines.size(), expected.size()) << testing::readWholeFile(log);
  for (size_t i = 0; i < lines.size(); ++i) {
    // "2026-12-22T18:02:11Z " first.
    ASSERT_GT(lines[i].size(), 21u);
    // The time "2026-12-22T18:02:11Z" is 20 characters long, at positions 0 to 19, so the blank is
    // at 20 and the text to compare starts at 21. The time itself is not compared.
    EXPECT_EQ(lines[i][20], ' ') << lines[i];
    EXPECT_EQ(lines[i].substr(21), expected[i]);
  }
  // Refused: nothing done, nothing logged.
  ASSERT_NE(commands.run({"--unlock", "Carol", "--log", log}).status, 0);
  EXPECT_EQ(splitLines(testing::readWholeFile(log)).size(), expected.size());

  // Without --log the line goes where the board's own log goes, standard error.
  ProgramRun added = commands.run({"--add-user", "Alice", "--machine", "lantern"}, "open sesame\n");
  EXPECT_EQ(added.status, 0) << added.err;
  // The Z is the end of the time stamp, so the line is pinned down from there to its line end
  // without knowing the time. It is searched for, not compared, as standard error may hold the
  // password prompt or other text.
  EXPECT_NE(added.err.find("Z lantern sysop: add-user \"Alice\"\n"), std::string::npos)
      << added.err;
}

TEST(AccountOptions, EachCommandWithItsHandle) {
  // Values are accepted after an equals sign or as the next argument, and --users may come before
  // or after the command. The word after --reset-password is its value even when it begins with
  // dashes, so "--x" is a handle here and not an unknown option.
  const std::pair<std::vector<std::string>, AccountCommand> cases[] = {
      {{"--users", "u.db", "--list-users"}, {AccountCommand::ListUsers, "", "", ""}},
      {{"--add-user=Al Ice", "--users=u.db"}, {AccountCommand::AddUser, "Al Ice", "", ""}},
      {{"--users", "u.db", "--remove-user", "bob", "--yes"},
       {AccountCommand::RemoveUser, "bob", "", ""}},
      {{"--users", "u.db", "--reset-password", "--x"},
       {AccountCommand::ResetPassword, "--x", "", ""}},
      {{"--users", "u.db", "--unlock", "Sysop"}, {AccountCommand::Unlock, "Sysop", "", ""}},
      {{"--users", "u.db", "--set-charset", "bob", "cp437"},
       {AccountCommand::SetCharset, "bob", "cp437", ""}},
      {{"--users", "u.db", "--backup", "copy.db"}, {AccountCommand::Backup, "", "", "copy.db"}},
  };
  for (const auto& [arguments, expected] : cases) {
    HostOptions options;
    ASSERT_EQ(parseArguments(arguments, options), std::nullopt) << arguments[0];
    EXPECT_EQ(options.usersFile, "u.db");
    ASSERT_TRUE(options.accountCommand);
    EXPECT_EQ(options.accountCommand->action, expected.action);
    EXPECT_EQ(options.accountCommand->handle, expected.handle);
    EXPECT_EQ(options.accountCommand->charset, expected.charset);
    EXPECT_EQ(options.accountCommand->file, expected.file);
  }
  HostOptions loginOnly;
  ASSERT_EQ(parseArguments({"--users", "u.db"}, loginOnly), std::nullopt);
  EXPECT_FALSE(loginOnly.accountCommand);
  HostOptions database;
  // With a PostgreSQL store, commands that change accounts are expected to come with a spool;
  // giving one along with a listing is accepted too.
  ASSERT_EQ(parseArguments(
                {"--users=postgresql://board@db.example/board", "--spool", "s.db", "--list-users"},
                database),
            std::nullopt);
  EXPECT_EQ(database.usersFile, "postgresql://board@db.example/board");
  EXPECT_EQ(database.spoolFile, "s.db");
  // A listing only reads: no spool needed for it.
  HostOptions reading;
  EXPECT_EQ(
      parseArguments({"--users=postgresql://board@db.example/board", "--list-users"}, reading),
      std::nullopt);
  HostOptions copying;
  EXPECT_EQ(
      parseArguments({"--users=postgresql://board@db.example/board", "--backup", "c"}, copying),
      std::nullopt)
      << "told to use pg_dump when run, not to add a spool";
}

TEST(AccountOptions, MistakesAreUsageErrors) {
  // An option with nothing after it and one with an empty value after the equals sign are
  // different mistakes: "--users" lacks a value, "--users=" lacks a file name. A spool is demanded
  // with a PostgreSQL address and refused with a file, so both directions are listed.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--list-users"}, "need --users FILE"},
      {{"--users", "u.db", "--list-users", "--remove-user", "bob"}, "only one of"},
      {{"--users", "u.db", "--add-user"}, "--add-user needs a value"},
      {{"--users"}, "--users needs a value"},
      {{"--users="}, "--users needs a file name"},
      {{"--users", "u.db", "--list-users", "--listen", "2323"}, "run on their own"},
      {{"--users", "postgresql://board@db.example/board", "--add-user", "bob"},
       "needs --spool FILE"},
      {{"--users", "u.db", "--set-charset", "bob"}, "needs a handle and auto, cp437 or utf8"},
      {{"--users", "u.db", "--set-charset", "bob", "latin1"}, "expected auto, cp437 or utf8"},
      {{"--users", "postgres://db.example/board", "--listen", "2323"}, "needs --spool FILE"},
      {{"--users", "u.db", "--spool", "s.db"}, "--spool goes with a PostgreSQL store"},
      {{"--spool", "s.db", "--listen", "2323"}, "--spool goes with a PostgreSQL store"},
      {{"--users", "postgresql://db.example/board", "--spool="}, "--spool needs a file name"},
      {{"--users", "u.db", "--unlock", "bob", "--yes"}, "--yes goes with --remove-user"},
      {{"--users", "u.db", "--backup="}, "--backup needs a file name"},
      {{"--users", "u.db", "--backup", "c.db", "--list-users"}, "only one of"},
  };
  for (const auto& [arguments, message] : cases) {
    HostOptions options;
    std::optional<std::string> error = parseArguments(arguments, options);
    ASSERT_TRUE(error) << arguments.back();
    EXPECT_NE(error->find(message), std::string::npos) << *error;
  }
  testing::TempDir dir;
  // The cases above stop at the parser's message; this run shows that the program turns such a
  // message into status 2.
  ProgramRun run = runWithInput({"--list-users"}, "");
  EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace quorvex
