// OpenSSH's client calling the board's own SSH port: whole visits, the login against the
// account store, and every way through the board that is not a caller's terminal refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "accounts/account_store.h"
#include "accounts/account_time.h"
#include "accounts/hash_limiter.h"
#include "accounts/password.h"
#include "listener_fixture.h"
#include "login/login.h"
#include "node_processes.h"
#include "raw_ssh_client.h"
#include "support/caller_script.h"
#include "support/ssh_client.h"
#include "support/tmux_pane.h"
#include "transfer/child_process.h"

namespace quorvex {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr char kMenuTitle[] = "T H E   L A N T E R N   B B S";

/// The sample board, every file last changed long ago: new to a first caller only.
struct OldSampleBoard {
  OldSampleBoard() {
    time_t old = localTime(2020, 1, 1, 12, 0);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUORVEX_SOURCE_DIR) +
                                                                 "/samples/display")) {
      // The copies get the date of 2020 instead of the moment of the test. With fresh dates they
      // could be as new as the first call, and the second call might be told of updated bulletins
      // again.
      dir.write(entry.path().filename().string(), readWholeFile(entry.path().string()), old);
    }
  }
  TempDir dir;
};

/// An account store with one caller in it.
struct Accounts {
  // ASSERT macros return from the function they stand in and need it to return void, so the work
  // is in add(). A failure there marks the test as failed, but the constructor still completes.
  Accounts() { add("Pilot", "tidewater"); }
  void add(const std::string& handle, const std::string& password) {
    // Uses the slot directory that belongs to this users file, with 30 seconds allowed for getting
    // the hash.
    HashLimiter hashes(hashSlotDirectoryFor(users));
    std::optional<std::string> hash = hashPassword(password, hashes, Clock::now() + 30s);
    ASSERT_TRUE(hash);
    ASSERT_EQ(
        open()->registerAccount({handle, *hash, Charset::Auto, std::nullopt, utcSecondsNow()}),
        Registered::Added);
  }
  // Opens the store anew on each call, so a check made through it reads what the listener's nodes
  // have written to the file by then.
  std::unique_ptr<AccountStore> open() const {
    std::string error;
    std::unique_ptr<AccountStore> store = openAccountStore(users, error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  TempDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::string users = dir.slash() + "users.db";
};

/// The text of a call's log for the node that served it, as it grows.
bool logShows(const RunningListener& listener, const std::string& text) {
  return eventually([&] { return listener.log().find(text) != std::string::npos; });
}

/// --listen-ssh on a free port, with a host key of the tests' own unless more names one (or
/// --users, beside which the listener keeps it).
std::vector<std::string> sshListen(std::vector<std::string> more = {}) {
  // Static, so one folder serves all listeners of this test program: the first start makes the key
  // there and later ones find it.
  static TempDir keys;
  std::vector<std::string> options{"--listen-ssh", "127.0.0.1:0"};
  // With --users the option is left out on purpose, so these tests also cover the key's default
  // place beside the accounts.
  if (std::find(more.begin(), more.end(), "--users") == more.end()) {
    options.push_back("--ssh-host-key");
    options.push_back(keys.slash() + "ssh_host_ed25519_key");
  }
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

struct SshVisit : ::testing::Test {
  // A fatal failure in SetUp keeps the test body from running, so a machine without the clients
  // reports the missing programs once instead of a row of timeouts.
  void SetUp() override { ASSERT_TRUE(sshClientAvailable()) << "needs openssh-client and sshpass"; }
  OldSampleBoard board;
  Accounts accounts;
};

// Runs the real client inside tmux, so the pty, the character set and the password login are all
// exercised together. The same account calls twice, and the second call must see what the first
// one left in the store.
TEST_F(SshVisit, AWholeVisitInATerminalThenASecondCallSeesTheFirst) {
  ASSERT_TRUE(TmuxPane::available()) << "needs tmux";
  RunningListener listener(sshListen({"--display-dir", board.dir.path, "--users", accounts.users}));
  ASSERT_GT(listener.sshPort, 0) << listener.log();
  TempDir home;
  // With -e, sshpass takes the password from SSHPASS, set in front of the command below, so it
  // does not stand among the arguments.
  std::string command = "sshpass -e ssh -p " + std::to_string(listener.sshPort);
  for (const std::string& option : sshTestOptions(home.path)) command += " " + shellQuote(option);
  // The echo marks the moment the client has ended, and the sleep keeps the pane open so that the
  // mark and the last screen can still be read.
  command += " Pilot@127.0.0.1; echo CLIENT-ENDED; exec sleep 3600";
  std::string environment = "HOME=" + shellQuote(home.path) + " SSHPASS=tidewater TERM=xterm ";

  for (int call = 1; call <= 2; ++call) {
    TmuxPane pane("ssh" + std::to_string(call));
    ASSERT_TRUE(pane.start(environment + command));
    ASSERT_TRUE(pane.shows("Press Enter to go on")) << pane.seen << listener.log();
    pane.press("Enter");
    ASSERT_TRUE(pane.shows("Bulletin number")) << pane.seen << listener.log();
    for (const char* drawing : {"╔══════", "║ ░▒▓", "▓▒░ ║", "╚═══", kMenuTitle}) {
      EXPECT_NE(pane.seen.find(drawing), std::string::npos) << drawing << " missing from\n"
                                                            << pane.seen;
    }
    // A first caller has every bulletin new; the second call's previous call is the first.
    const char* updated = call == 1 ? "Bulletins updated: 1, 2, 3" : "Bulletins updated: None.";
    EXPECT_NE(pane.seen.find(updated), std::string::npos) << pane.seen;
    pane.enter("1");
    ASSERT_TRUE(pane.shows("Press [Enter] to continue...")) << pane.seen;
    pane.press("Enter");
    ASSERT_TRUE(pane.shows(kMenuTitle, "Press [Enter]")) << pane.seen;
    // The bulletins that are new are read through only on the first call; on the second there are
    // none, so the "next, Repeat" prompt is not waited for.
    if (call == 1) {
      pane.enter("n");
      ASSERT_TRUE(pane.shows("next, Repeat, Download, Quit:")) << pane.seen;
      pane.enter("q");
      ASSERT_TRUE(pane.shows(kMenuTitle)) << pane.seen;
    }
    pane.enter("q");
    ASSERT_TRUE(pane.shows("CLIENT-ENDED")) << "the board did not close the connection\n"
                                            << pane.seen;
    ASSERT_TRUE(listener.nodeCount(0));
    // Waits until the finished call is counted in the store. Without this the second call could
    // start before the first is recorded and still find every bulletin new.
    ASSERT_TRUE(eventually([&] { return accounts.open()->find("Pilot")->calls == call; }));
  }
  std::string log = listener.log();
  EXPECT_NE(log.find(" 127.0.0.1 login \"Pilot\""), std::string::npos) << log;
  EXPECT_EQ(log.find("tidewater"), std::string::npos) << "a password in the log\n" << log;
}

TEST_F(SshVisit, ThePtysSizeAndItsChangesSetTheWindow) {
  ASSERT_TRUE(TmuxPane::available()) << "needs tmux";
  TempDir longBoard;
  longBoard.write("BLTMENU.ASC", "the menu\r\n");
  std::string lines;
  for (int n = 1; n <= 40; ++n) lines += "line " + std::to_string(100 + n) + "\r\n";
  longBoard.write("BLT-1.ASC", lines);
  RunningListener listener(sshListen({"--mono", "--display-dir", longBoard.path}));
  TempDir home;
  std::string command = "ssh -p " + std::to_string(listener.sshPort);
  for (const std::string& option : sshTestOptions(home.path)) command += " " + shellQuote(option);
  TmuxPane pane("sshwindow");
  ASSERT_TRUE(pane.start("HOME=" + shellQuote(home.path) + " TERM=xterm " + command +
                         " guest@127.0.0.1; exec sleep 3600"));
  struct Case {
    int rows;
    const char* last;  // the last line of the first page: one row stays for the prompt
    const char* next;
  };
  // With 25 rows a page holds 24 lines, 101 to 124; with 12 rows it holds 11, 101 to 111. The
  // first case takes the pane at its starting size, and the second changes it within the same
  // connection.
  for (const Case& c : {Case{25, "line 124", "line 125"}, Case{12, "line 111", "line 112"}}) {
    if (c.rows != 25) {
      // The terminal shrinks: the client sends window-change.
      ASSERT_TRUE(runProgram({"tmux", "-L", pane.socket, "resize-window", "-t", "0", "-x", "80",
                              "-y", std::to_string(c.rows)}));
    }
    ASSERT_TRUE(pane.shows("uit:", "-- More --")) << pane.seen;
    pane.enter("1");
    ASSERT_TRUE(pane.shows("-- More --")) << c.rows << "\n" << pane.seen;
    EXPECT_NE(pane.seen.find(c.last), std::string::npos) << c.rows << "\n" << pane.seen;
    EXPECT_EQ(pane.seen.find(c.next), std::string::npos) << c.rows << "\n" << pane.seen;
    pane.type("q");
    // Leaving the pages may bring a prompt to continue; Enter is pressed only if it appears, so
    // that the next round finds the menu again.
    if (pane.shows("to continue", "-- More --")) pane.press("Enter");
  }
}

// The login name NEW leads to registration inside the session instead of a password check. The
// handle tried first is the one Accounts already holds, so the refusal of a taken handle is
// covered on the way.
TEST_F(SshVisit, TheUserNewRegistersInTheSession) {
  RunningListener listener(
      sshListen({"--mono", "--display-dir", board.dir.path, "--users", accounts.users}));
  SshClient caller(listener.sshPort, "NEW", std::nullopt);
  ASSERT_TRUE(caller.waitFor("Your new handle")) << caller.data << caller.errors();
  caller.sendKeys("Pilot\r");
  ASSERT_TRUE(play(caller, {{"That handle is taken.", "Skipper\r"},
                            {"Choose a password", "seahorse\r"},
                            {"again", "seahorse\r"},
                            {"A)uto", "a"},
                            {"Press Enter to go on", "\r"},
                            {"Bulletin number", "q\r"}}))
      << caller.data;
  // The client passes on the status of the remote session, so 0 means the visit ended normally and
  // not by a dropped connection.
  EXPECT_EQ(caller.waitForExit(), 0) << caller.errors();
  EXPECT_TRUE(accounts.open()->find("Skipper"));
  EXPECT_TRUE(logShows(listener, " 127.0.0.1 registered \"Skipper\"")) << listener.log();
}

TEST_F(SshVisit, WithoutAccountsEveryCallerIsLetInAndTheTerminalTypePicksTheCharacters) {
  RunningListener listener(sshListen({"--mono", "--display-dir", board.dir.path}));
  struct Case {
    const char* term;
    std::string corner;  // the menu's top left corner as sent
  };
  // The same corner is sent in two encodings: as UTF-8 for xterm-256color and as the single code
  // page 437 byte c9 for ansi-bbs. Only the TERM value differs between the two calls.
  for (const Case& c : {Case{"xterm-256color", "╔"}, Case{"ansi-bbs", "\xc9"}}) {
    SshClient caller(listener.sshPort, "anyone", std::nullopt,
                     {"-o", std::string("SetEnv=TERM=") + c.term});
    ASSERT_TRUE(caller.waitFor("Bulletin number")) << c.term << caller.errors();
    EXPECT_NE(caller.data.find(c.corner), std::string::npos) << c.term;
    // A caller who goes ends the node.
    caller.hangUp();
    EXPECT_TRUE(listener.nodeCount(0)) << c.term;
  }
}

/// The starter of the listener's SSH nodes; 0 when none runs.
pid_t starterOf(const RunningListener& listener) {
  // Searches all descendants of the listener, and takes the first that isNodeStarter() recognises.
  for (pid_t pid : descendantsOf(listener.pid)) {
    if (isNodeStarter(pid)) return pid;
  }
  return 0;
}

// The two signals stand for two kinds of failure. A killed starter is gone, which the listener can
// notice and mend with a new one. A stopped one still exists but does not answer, so the listener
// has to give up on it, warn, and start nodes without it.
TEST_F(SshVisit, TheNodesStarterKilledOrHungTheNextCallerIsStillServed) {
  struct Case {
    const char* name;
    int signal;
    bool startedAgain;  // a new starter, or nodes one by one from then on
  } cases[] = {{"killed", SIGKILL, true}, {"hung", SIGSTOP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningListener listener(sshListen({"--mono", "--display-dir", board.dir.path}));
    {
      // This first visit shows that nodes start normally. Its scope ends the client before the
      // starter is signalled, so only the next caller meets the failure.
      SshClient first(listener.sshPort, "anyone", std::nullopt);
      ASSERT_TRUE(first.waitFor("Bulletin number")) << first.errors() << listener.log();
    }
    pid_t starter = starterOf(listener);
    ASSERT_GT(starter, 0) << "no starter below the listener";
    ASSERT_EQ(kill(starter, c.signal), 0);
    if (c.startedAgain) {
      // Also true while no starter runs at all, since starterOf() then gives 0. The check after
      // the next call settles that a new one has taken its place.
      EXPECT_TRUE(eventually([&] { return starterOf(listener) != starter; }));
    }

    SshClient next(listener.sshPort, "anyone", std::nullopt);
    EXPECT_TRUE(next.waitFor("Bulletin number")) << next.errors() << listener.log();
    const bool warned = listener.log().find(
                            "warning: the node starter for ssh callers failed (it "
                            "did not answer): their nodes start one by one") != std::string::npos;
    // The warning must appear in the hung case and must be absent in the killed case, where a
    // replacement took over.
    EXPECT_EQ(warned, !c.startedAgain) << listener.log();
    pid_t now = starterOf(listener);
    if (c.startedAgain) {
      EXPECT_GT(now, 0);
      EXPECT_NE(now, starter);
    } else {
      EXPECT_TRUE(eventually([&] { return starterOf(listener) == 0; }))
          << "the hung starter is not ended";
    }
    next.hangUp();
    EXPECT_TRUE(listener.nodeCount(0)) << listener.log();
  }
}

// Wrong tries are added from three sides, directly in the store, over telnet and over SSH, and
// must add up in one count for the same handle and address.
TEST_F(SshVisit, AWrongPasswordCountsTowardTheSameLockOutAsTelnet) {
  RunningListener listener(
      sshListen({"--mono", "--display-dir", board.dir.path, "--users", accounts.users}));
  // Earlier wrong tries from this address, two short of the lock.
  for (int failure = 1; failure < kLockoutFailures - 1; ++failure) {
    // A guess that is reserved and not followed by a right password stands as a wrong try. Were
    // kLockoutFailures 5, the loop would run for 1, 2 and 3, telnet would add the fourth and SSH
    // the fifth.
    ASSERT_TRUE(accounts.open()->reserveGuess("Pilot", "127.0.0.1", utcSecondsNow()).granted);
  }
  // One more over telnet...
  auto telnetCaller = listener.call();
  ASSERT_TRUE(telnetCaller->waitFor("Handle"));
  telnetCaller->sendKeys("Pilot\r");
  ASSERT_TRUE(telnetCaller->waitFor("Password"));
  telnetCaller->sendKeys("wrong-one\r");
  ASSERT_TRUE(telnetCaller->waitFor("Wrong password."));
  telnetCaller->close();
  // Still one short of the limit here, so the lock found further down must come from the SSH
  // attempt.
  EXPECT_FALSE(accounts.open()->lockOut("Pilot", "127.0.0.1", utcSecondsNow()).until);
  // ...and one over SSH lock the handle for both.
  {
    // One prompt means one attempt; with the client's usual number, a single run could add more
    // than one wrong try.
    SshClient caller(listener.sshPort, "Pilot", "wrong-two", {"-o", "NumberOfPasswordPrompts=1"});
    EXPECT_NE(caller.waitForExit(), 0);
    EXPECT_NE(caller.errors().find("Permission denied"), std::string::npos) << caller.errors();
  }
  EXPECT_TRUE(accounts.open()->lockOut("Pilot", "127.0.0.1", utcSecondsNow()).until);
  // The password is the right one this time, so a refusal can only come from the lock.
  SshClient rightPassword(listener.sshPort, "Pilot", "tidewater",
                          {"-o", "NumberOfPasswordPrompts=1"});
  EXPECT_NE(rightPassword.waitForExit(), 0) << "a locked handle came in over SSH";
  EXPECT_NE(rightPassword.errors().find("Permission denied"), std::string::npos)
      << rightPassword.errors();
  std::string log = listener.log();
  EXPECT_NE(log.find(" 127.0.0.1 wrong password for \"Pilot\""), std::string::npos) << log;
  // The sysop reads why, as for a telnet caller.
  EXPECT_NE(log.find(" 127.0.0.1 handle \"Pilot\" locked: too many wrong passwords"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("wrong-two"), std::string::npos) << log;
}

TEST_F(SshVisit, ThreeAttemptsAndTheConnectionEnds) {
  RunningListener listener(
      sshListen({"--mono", "--display-dir", board.dir.path, "--users", accounts.users}));
  // Unknown handles: nothing is recorded for them, and the attempts still run out.
  SshClient caller(listener.sshPort, "Nobody", "guess", {"-o", "NumberOfPasswordPrompts=5"});
  EXPECT_NE(caller.waitForExit(40s), 0);
  EXPECT_TRUE(logShows(listener, " 127.0.0.1 ssh: 3 failed authentication attempts"))
      << listener.log();
  EXPECT_EQ(listener.log().find("Nobody"), std::string::npos) << "an unknown handle logged";
}

/// A program of the ssh family started with the test's environment, its terminal /dev/null and
/// its standard error in errorsPath; killed when done.
struct Background {
  Background(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& errorsPath = "") {
    ChildCommand command;
    // When the program is not found on the path, the plain name under /usr/bin is used, so argv
    // has a first entry in any case.
    command.argv = {findProgram({program}, "/usr/bin:/bin").value_or("/usr/bin/" + program)};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.environment = environment;
    int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Input and output share one descriptor. The client reads an immediate end of input and has no
    // terminal, which matters for the tests that need a session without one.
    command.input = command.output = quiet;
    FILE* errors = errorsPath.empty() ? nullptr : std::fopen(errorsPath.c_str(), "w");
    if (errors) command.errors = fileno(errors);
    pid = spawnChild(command).pid;
    // The child has its own copies of the descriptors once it is started, so the parent's are
    // closed here.
    if (errors) std::fclose(errors);
    close(quiet);
  }
  ~Background() {
    // Only for a child that wait() has not already collected; wait() sets pid to -1 for this
    // reason, as the number could by then belong to another process.
    if (pid > 0) killAndReap(pid);
  }
  /// The exit status once it ended within bound (killed past it: 128 + SIGKILL).
  int wait(std::chrono::seconds bound = 40s) {
    std::optional<int> status;
    if (pid <= 0) return -1;
    // Polls without blocking, and keeps the status from the poll that succeeds, because a child
    // can be reaped only once. A child killed after the bound gives 128 + 9 = 137.
    eventually([&] { return (status = reapIfEnded(pid)).has_value(); }, bound);
    if (!status) status = killAndReap(pid);
    pid = -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  }
  pid_t pid = -1;
};

/// Runs program (ssh or sftp) with the test's options; its exit status, stderr in errors.
int runClient(const std::string& program, std::vector<std::string> arguments,
              const std::vector<std::string>& environment, std::string& errors,
              const TempDir& home) {
  // Each run opens the same file for writing and so empties it, which means errors holds the
  // output of this run alone. It is read after the client has ended, when it is complete.
  Background client(program, arguments, environment, home.slash() + "stderr");
  int status = client.wait();
  errors = readWholeFile(home.slash() + "stderr");
  return status;
}

struct SshRefusals : SshVisit {
  // Uses board from the base class, which is constructed before the members here. The listener is
  // therefore already running when SetUp looks for the client programs.
  RunningListener listener{sshListen({"--mono", "--display-dir", board.dir.path})};
  TempDir home;
  std::vector<std::string> options() const {
    // The port option has to stay first: the test that runs sftp replaces element 0 with sftp's
    // own spelling.
    std::vector<std::string> all{"-p", std::to_string(listener.sshPort)};
    for (const std::string& option : sshTestOptions(home.path)) all.push_back(option);
    return all;
  }
};

// Each case asks for something other than a shell on a terminal, and is checked from both sides:
// what the client reports and what the listener logs. The last case asks for a shell but uses -T,
// so no terminal was requested before it.
TEST_F(SshRefusals, ACommandOrASubsystemIsRefused) {
  struct Case {
    const char* program;
    std::vector<std::string> last;
    const char* clientSays;
    const char* logged;
  };
  for (const Case& c :
       {Case{"ssh",
             {"guest@127.0.0.1", "cat", "/etc/passwd"},
             "exec request failed",
             "refused a command"},
        Case{"ssh",
             {"-s", "guest@127.0.0.1", "sftp"},
             "subsystem request failed",
             "refused the sftp subsystem"},
        Case{"sftp", {"guest@127.0.0.1"}, "subsystem request failed", "refused the sftp subsystem"},
        Case{"ssh",
             {"-T", "guest@127.0.0.1"},
             "shell request failed",
             "refused a shell without a terminal"}}) {
    std::vector<std::string> arguments = options();
    if (std::string(c.program) == "sftp") arguments[0] = "-P";  // sftp's port option
    arguments.insert(arguments.end(), c.last.begin(), c.last.end());
    std::string errors;
    EXPECT_NE(
        runClient(c.program, arguments, sshTestEnvironment(home.path, std::nullopt), errors, home),
        0)
        << c.logged;
    EXPECT_NE(errors.find(c.clientSays), std::string::npos) << c.logged << ": " << errors;
    EXPECT_TRUE(logShows(listener, c.logged)) << listener.log();
  }
  // None of the refused sessions may leave a node behind.
  EXPECT_TRUE(listener.nodeCount(0));
}

TEST_F(SshRefusals, PortForwardingIsRefused) {
  int localPort = 0;
  {  // a free port for the forwarding's local end
    // A listener started on a free port tells its number, and the end of this scope gives the port
    // up again for ssh to bind.
    RunningListener probe;
    localPort = probe.port;
  }
  std::vector<std::string> arguments = options();
  // With -N the client opens no session, only forwardings. The -L one aims at the board's own
  // telnet port, where something really listens, so a failure to get through is the refusal and
  // not a dead target.
  for (const std::string& extra : std::vector<std::string>{
           "-N", "-L",
           "127.0.0.1:" + std::to_string(localPort) + ":127.0.0.1:" + std::to_string(listener.port),
           "-R", "127.0.0.1:0:127.0.0.1:9", "guest@127.0.0.1"}) {
    arguments.push_back(extra);
  }
  Background client("ssh", arguments, sshTestEnvironment(home.path, std::nullopt));
  ASSERT_GT(client.pid, 0);
  int through = -1;
  // The local client itself accepts this connection, so success says nothing about the board yet.
  // The loop waits for the client to have logged in and opened its local port.
  ASSERT_TRUE(eventually([&] { return (through = connectLoopback(localPort)) >= 0; }));
  // The far side never answers: the board opened no connection for the caller.
  char byte;
  // A result of 0 means the client closed the connection after the board refused the channel.
  // While nothing has happened recv gives -1 and the wait goes on; bytes from the telnet port
  // would give 1 and fail the test.
  ASSERT_TRUE(eventually([&] { return recv(through, &byte, 1, MSG_DONTWAIT) == 0; }));
  close(through);
  EXPECT_TRUE(logShows(listener, "refused a port forwarding (direct-tcpip)")) << listener.log();
  EXPECT_TRUE(logShows(listener, "refused a port forwarding (tcpip-forward)")) << listener.log();
  // With -N the client would stay connected, so a bound of zero ends it right away. The node count
  // is checked after that.
  client.wait(0s);
  EXPECT_TRUE(listener.nodeCount(0));
}

TEST_F(SshRefusals, ACallerWhoForwardsAnAgentIsServedWithoutIt) {
  std::string socket = home.slash() + "agent";
  // With -D the agent stays in the foreground, so pid is the agent itself and the destructor ends
  // it.
  Background agent("ssh-agent", {"-D", "-a", socket}, {"PATH=/usr/bin:/bin"});
  ASSERT_GT(agent.pid, 0);
  // The client must find the socket when it starts, or it would have no agent to offer.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket); }));
  SshClient caller(listener.sshPort, "guest", std::nullopt, {"-v", "-A"}, {},
                   {"SSH_AUTH_SOCK=" + socket});
  ASSERT_TRUE(caller.waitFor("Bulletin number")) << caller.errors() << listener.log();
  // Makes sure the client really asked; otherwise the visit below would succeed without having
  // tested anything.
  EXPECT_NE(caller.errors().find("Requesting authentication agent forwarding"), std::string::npos)
      << caller.errors();
  // The refusal is libssh's own answer (EveryRefusedRequestIsAnsweredWithFailure): the visit
  // goes on without an agent.
  caller.sendKeys("1\r");
  EXPECT_TRUE(caller.waitFor("Press [Enter] to continue...")) << caller.data;
}

TEST_F(SshRefusals, EveryRefusedRequestIsAnsweredWithFailure) {
  // OpenSSH's client asks for no answer to some of these (agent forwarding among them); this
  // client asks for one to each.
  RawSshClient client(listener.sshPort, "guest");
  ASSERT_TRUE(client.ready()) << client.why() << listener.log();
  ASSERT_TRUE(client.openSession());
  struct Case {
    std::string type;
    std::string fields;
    bool granted;
  };
  // Terminal type, 80 columns, 24 rows, the size in pixels left at 0, and the terminal modes as a
  // string holding only the end mark.
  const std::string pty = sshString("xterm") + sshNumber(80) + sshNumber(24) + sshNumber(0) +
                          sshNumber(0) + sshString(std::string(1, '\0'));
  // All cases run on one channel, so their order counts. The shell is asked for while there is no
  // pty and must fail, then the pty is granted, and the agent is asked for once more to show that
  // a pty does not change that answer.
  for (const Case& c :
       {Case{"auth-agent-req@openssh.com", "", false},
        Case{"exec", sshString("cat /etc/passwd"), false},
        Case{"subsystem", sshString("sftp"), false},
        Case{"env", sshString("LD_PRELOAD") + sshString("x"), false},
        Case{
            "x11-req",
            std::string(1, '\0') + sshString("MIT-MAGIC-COOKIE-1") + sshString("00") + sshNumber(0),
            false},
        Case{"shell", "", false},  // no pty yet
        Case{"pty-req", pty, true}, Case{"auth-agent-req@openssh.com", "", false}}) {
    // Compares with an optional, so a request that gets no answer at all fails the case as well
    // and is not taken for a refusal.
    EXPECT_EQ(client.channelRequest(c.type, c.fields), std::optional<bool>(c.granted)) << c.type;
  }
}

// Uses OpenSSH's connection sharing: the master holds the one connection and opens no session of
// its own because of -N. Each client that uses its control socket then asks for a new channel on
// that same connection.
TEST_F(SshRefusals, ASecondChannelIsRefused) {
  std::string control = home.slash() + "control";
  std::vector<std::string> master = options();
  for (const std::string& extra : std::vector<std::string>{
           "-o", "ControlMaster=yes", "-o", "ControlPath=" + control, "-N", "guest@127.0.0.1"}) {
    master.push_back(extra);
  }
  Background masterClient("ssh", master, sshTestEnvironment(home.path, std::nullopt));
  ASSERT_GT(masterClient.pid, 0);
  // Clients started before the socket exists would open connections of their own, and the second
  // would then be no second channel.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(control); }));
  std::vector<std::string> shared{"-o", "ControlPath=" + control, "-o", "ControlMaster=no"};
  SshClient first(listener.sshPort, "guest", std::nullopt, shared);
  ASSERT_TRUE(first.waitFor("Bulletin number")) << first.errors();
  SshClient second(listener.sshPort, "guest", std::nullopt, shared);
  EXPECT_TRUE(eventually([&] {
    return second.errors().find("Session open refused") != std::string::npos;
  })) << second.errors();
  EXPECT_TRUE(logShows(listener, "refused a second channel")) << listener.log();
  // The first caller is still served.
  first.sendKeys("1\r");
  EXPECT_TRUE(first.waitFor("Press [Enter] to continue...")) << first.data;
}

/// How many lines of text hold what.
size_t linesWith(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Adds 1 for a line that holds the text, however often it occurs in that line.
  for (const std::string& line : splitLines(text)) count += line.find(what) != std::string::npos;
  return count;
}

TEST_F(SshRefusals, AFloodOfRefusedRequestsLeavesALineForEachKindAndOneWithItsCount) {
  // Thousands of environment variables and dozens of remote forwardings in one connection.
  constexpr int kVariables = 4000;
  constexpr int kForwardings = 40;
  std::string variables = "SetEnv=";
  // All variables go into a single SetEnv option, "V0=x V1=x" and so on up to V3999, and the
  // client sends a request for each.
  for (int n = 0; n < kVariables; ++n) variables += "V" + std::to_string(n) + "=x ";
  std::vector<std::string> extra{"-o", variables};
  for (int n = 1; n <= kForwardings; ++n) {
    extra.push_back("-R");
    // The ports run from 20001 to 20040, each a forwarding of its own, so the board gets 40
    // separate requests.
    extra.push_back("127.0.0.1:" + std::to_string(20000 + n) + ":127.0.0.1:9");
  }
  {
    SshClient caller(listener.sshPort, "guest", std::nullopt, extra);
    ASSERT_TRUE(caller.waitFor("Bulletin number")) << caller.errors() << listener.log();
    ASSERT_TRUE(logShows(listener, "refused a port forwarding (tcpip-forward)")) << listener.log();
    caller.sendKeys("q\r");
    EXPECT_TRUE(caller.waitForExit()) << caller.errors();
  }
  // The totals cannot be known before the connection is over, so the log is read only once the
  // disconnect line is there.
  ASSERT_TRUE(logShows(listener, "disconnect 127.0.0.1 node 1 ")) << listener.log();
  std::string log = listener.log();
  // Two lines are expected because the line with the total begins with the same words as the one
  // for the first refusal. The next check makes sure that exactly one of the two carries the count
  // of 4000.
  EXPECT_EQ(linesWith(log, "refused an environment variable"), 2u) << log;
  EXPECT_EQ(linesWith(log, "refused an environment variable " + std::to_string(kVariables) +
                               " times in all"),
            1u)
      << log;
  EXPECT_EQ(linesWith(log, "refused a port forwarding (tcpip-forward)"), 2u) << log;
  EXPECT_EQ(linesWith(log, "refused a port forwarding (tcpip-forward) " +
                               std::to_string(kForwardings) + " times in all"),
            1u)
      << log;
  // Bounds the whole log, so a line for each refusal under some other wording would be caught too.
  EXPECT_LT(splitLines(log).size(), 20u) << log;
}

TEST_F(SshRefusals, TheOfferNamesTheBoardListsOnlyRealCiphersAndNoCompression) {
  std::vector<std::string> arguments = options();
  // The debug output prints the server's proposals during the key exchange. The command "true"
  // gives the client something to ask for and is refused, which is why the exit status is not
  // looked at.
  for (const char* extra : {"-vvv", "-o", "BatchMode=yes", "guest@127.0.0.1", "true"}) {
    arguments.push_back(extra);
  }
  std::string errors;
  runClient("ssh", arguments, sshTestEnvironment(home.path, std::nullopt), errors, home);
  std::erase(errors, '\r');  // ssh's debug lines may end in CR LF
  EXPECT_NE(errors.find("remote software version Quorvex\n"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("libssh_"), std::string::npos) << errors;
  // What the client's debug output shows of the board's own offer.
  size_t offer = errors.find("peer server KEXINIT proposal");
  ASSERT_NE(offer, std::string::npos) << errors;
  auto offered = [&](const std::string& what) {
    size_t at = errors.find("debug2: " + what + ": ", offer);
    if (at == std::string::npos) return std::string("(not shown)");
    // Skips the label that was found: 8 characters for "debug2: " and 2 for the colon and space,
    // besides the name. For "ciphers ctos" that is 12 + 10 = 22. The value then runs to the end of
    // the line.
    at += what.size() + 10;
    return errors.substr(at, errors.find('\n', at) - at);
  };
  for (const char* direction : {"ctos", "stoc"}) {
    std::string ciphers = offered(std::string("ciphers ") + direction);
    EXPECT_NE(ciphers.find("chacha20-poly1305@openssh.com"), std::string::npos) << ciphers;
    // Two commas in a row, or one at the end, would mean an empty name in the list.
    EXPECT_EQ(ciphers.find(",,"), std::string::npos) << ciphers;
    EXPECT_NE(ciphers.back(), ',') << ciphers;
    EXPECT_EQ(offered(std::string("compression ") + direction), "none");
  }
}

// The first caller takes the only node, so the second is let in through SSH just to read the text
// and is then disconnected.
TEST_F(SshVisit, ACallerPastTheLimitsReadsTheBusyText) {
  RunningListener listener(
      sshListen({"--mono", "--display-dir", board.dir.path, "--max-nodes", "1"}));
  SshClient first(listener.sshPort, "guest", std::nullopt);
  ASSERT_TRUE(first.waitFor("Bulletin number")) << first.errors();
  SshClient second(listener.sshPort, "guest", std::nullopt);
  EXPECT_TRUE(second.waitFor("All lines are busy. Please call again later."))
      << second.data << second.errors();
  EXPECT_TRUE(second.waitForExit()) << "the board kept the busy caller";
  // The log gives this caller node 0, which is not a real node number: the table gives numbers
  // from 1 and uses 0 for a full board.
  EXPECT_TRUE(logShows(listener, "disconnect 127.0.0.1 node 0 0s busy")) << listener.log();
}

TEST_F(SshVisit, TheBoardGoingDownTellsTheSshCaller) {
  RunningListener listener(sshListen({"--mono", "--display-dir", board.dir.path}));
  SshClient caller(listener.sshPort, "guest", std::nullopt);
  ASSERT_TRUE(caller.waitFor("Bulletin number")) << caller.errors();
  // The listener has ended when this returns, so the text checked next must have been sent to the
  // caller before that.
  EXPECT_EQ(listener.stop(SIGTERM), 0);
  EXPECT_TRUE(caller.waitFor("The board is going down now.")) << caller.data;
  EXPECT_TRUE(caller.waitForExit()) << "the caller's connection stayed open";
}

TEST_F(SshVisit, BehindABalancerThePROXYHeaderNamesTheCaller) {
  RunningListener listener(
      sshListen({"--mono", "--display-dir", board.dir.path, "--proxy-protocol"}));
  // The balancer's part, played by the client's proxy command: the header, then the client's
  // first line in the same write, so they arrive together as a balancer often sends them.
  const std::string proxy =
      "ProxyCommand=bash -c 'exec 3<>/dev/tcp/127.0.0.1/%p; IFS= read -r hello; "
      "printf \"PROXY TCP4 127.0.0.77 127.0.0.1 40000 22\\r\\n%%s\\n\" \"$hello\" >&3; "
      "cat <&3 & exec cat >&3'";
  SshClient caller(listener.sshPort, "guest", std::nullopt, {"-o", proxy});
  ASSERT_TRUE(caller.waitFor("Bulletin number")) << caller.errors() << listener.log();
  EXPECT_TRUE(logShows(listener, "connect 127.0.0.77 node 1")) << listener.log();
  caller.sendKeys("q\r");
  EXPECT_TRUE(logShows(listener, "disconnect 127.0.0.77 node 1 ")) << listener.log();
}

TEST(SshHostKey, MadeOnceShownAsLoggedReadableByTheBoardAloneAndReusedSince) {
  TempDir dir;
  std::string key = dir.slash() + "ssh_host_ed25519_key";
  std::string users = dir.slash() + "users.db";
  std::string fingerprint;
  for (int start = 1; start <= 2; ++start) {
    RunningListener listener(sshListen({"--users", users}));
    ASSERT_GT(listener.sshPort, 0) << listener.log();
    // The shorter text also occurs within a line that says "made", so it is the comparison of
    // fingerprints below that shows the key was reused.
    const std::string said =
        (start == 1 ? "made ssh host key " : "ssh host key ") + key + " SHA256:";
    // The key's line comes after the port's, which is all the start waited for.
    ASSERT_TRUE(logShows(listener, said)) << listener.log();
    std::string log = listener.log();
    size_t at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    // The fingerprint is the rest of the line after the prefix, up to the line end.
    std::string shown = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
    if (start == 1) fingerprint = shown;
    EXPECT_EQ(shown, fingerprint) << "the key changed between starts";
    struct stat info;
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // What a client is shown is what the log said.
    std::string scanned, err;
    // ssh-keyscan fetches the key from the running port and ssh-keygen works out its fingerprint,
    // so the log is compared with the key actually offered and not with the file.
    ASSERT_EQ(runProgram("/bin/sh",
                         {"-c", "ssh-keyscan -t ed25519 -p " + std::to_string(listener.sshPort) +
                                    " 127.0.0.1 2>/dev/null | ssh-keygen -lf -"},
                         scanned, err),
              0)
        << err;
    EXPECT_NE(scanned.find("SHA256:" + shown), std::string::npos) << scanned << log;
  }
  // Giving the group read access is enough for the board to refuse the key at the next start.
  chmod(key.c_str(), 0640);
  std::string out, err;
  EXPECT_NE(runQuorvex({"--listen-ssh", "127.0.0.1:0", "--ssh-host-key", key}, out, err), 0);
  EXPECT_NE(err.find("readable by others (mode 0640)"), std::string::npos) << err;
  // Neither a key file nor --users is given, so there is no place where a key could be kept, and
  // the start is refused.
  EXPECT_NE(runQuorvex({"--listen-ssh", "127.0.0.1:0"}, out, err), 0);
  EXPECT_NE(err.find("--listen-ssh needs --ssh-host-key FILE"), std::string::npos) << err;
}

}  // namespace
}  // namespace quorvex
