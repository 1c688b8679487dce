/*
 * Checks how a command line turns into a HostOptions and how the program turns down a bad one. The
 * tests of HostOptions call the parser directly through parseArguments, where std::nullopt means
 * the line was accepted and the object passed in carries the result. The ParseLastCall test feeds
 * date texts to parseLastCall on its own. The QuorvexCommandLine tests run the program through
 * runQuorvex and judge it by exit status, stdout and stderr. Each test builds its own options and
 * temporary directories, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "app/parse_host_options.h"
#include "support/parse_arguments.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::parseArguments;
using testing::TempDir;

// An empty command line must be accepted and leave usable values behind.
TEST(HostOptions, DefaultsAreAColourCallerWhoNeverCalled) {
  HostOptions options;
  ASSERT_EQ(parseArguments({}, options), std::nullopt);
  EXPECT_EQ(options.displayDirectory, "./");
  // The mask isolates the colour bit, so other bits in userFlags do not affect the result.
  EXPECT_EQ(options.user.userFlags & kColourTerminal, kColourTerminal);
  EXPECT_EQ(options.user.lastCallYear, 0);
  EXPECT_EQ(options.speed, 0);
  // These fields are tested for being set at all, not for a value. One set field is enough to fail
  // the check.
  EXPECT_FALSE(options.modulePath || options.inputFile || options.downloadDirectory ||
               options.traceFile || options.help);
}

// Runs the same options through both spellings, "--speed -2400" and "--speed=-2400", and holds
// them to one set of expectations.
TEST(HostOptions, EveryOptionTakesItsValueSeparateOrAttached) {
  TempDir dir;
  for (bool attached : {false, true}) {
    // Yields one word when attached and two when separate. Returning a vector in both cases lets
    // the loop below append the words without caring which form is in use.
    auto option = [&](const std::string& name, const std::string& value) {
      return attached ? std::vector<std::string>{name + "=" + value}
                      : std::vector<std::string>{name, value};
    };
    std::vector<std::string> arguments;
    // Two values are chosen for their shape. The display directory goes in as dir.path but must
    // come out as dir.slash(), so the parser adds the final separator. The speed starts with a
    // dash, so in the separate form the parser must take "-2400" as the value of --speed and not
    // as another option.
    for (auto part : {option("--display-dir", dir.path), option("--last-call", "2024-02-29 23:59"),
                      option("--speed", "-2400"), option("--module", "/opt/bbs/QUORVEX.EXE"),
                      option("--input", "keys.txt"), option("--download-dir", dir.slash()),
                      option("--trace", "out.trace")}) {
      arguments.insert(arguments.end(), part.begin(), part.end());
    }
    // A switch without a value has no attached form, so it is added outside the helper.
    arguments.push_back("--mono");
    HostOptions options;
    // A failed ASSERT leaves the whole test, so if the separate form is refused the attached one
    // is not tried; the message tells which form it was.
    ASSERT_EQ(parseArguments(arguments, options), std::nullopt) << "attached " << attached;
    EXPECT_EQ(options.displayDirectory, dir.slash());
    // Years are stored as an offset from 1900: 2024 - 1900 = 124. The month below is not shifted,
    // so February is 2.
    EXPECT_EQ(options.user.lastCallYear, 124);
    EXPECT_EQ(options.user.lastCallMonth, 2);
    EXPECT_EQ(options.user.lastCallDay, 29);
    EXPECT_EQ(options.user.lastCallHour, 23);
    EXPECT_EQ(options.user.lastCallMinute, 59);
    // The colour bit is set by default, so this shows that --mono clears it.
    EXPECT_EQ(options.user.userFlags & kColourTerminal, 0u);
    EXPECT_EQ(options.speed, -2400);
    EXPECT_EQ(options.modulePath, "/opt/bbs/QUORVEX.EXE");
    EXPECT_EQ(options.inputFile, "keys.txt");
    EXPECT_EQ(options.downloadDirectory, dir.slash());
    EXPECT_EQ(options.traceFile, "out.trace");
    // Without a "--" on the line, nothing may be passed on to the module.
    EXPECT_TRUE(options.moduleArguments.empty());
  }
}

// Counterpart of the case where the parser adds the separator: a path that already ends in one
// must come back unchanged, not with a second one.
TEST(HostOptions, DisplayDirectoryKeepsAnExistingFinalSeparator) {
  TempDir dir;
  HostOptions options;
  ASSERT_EQ(parseArguments({"--display-dir", dir.slash()}, options), std::nullopt);
  EXPECT_EQ(options.displayDirectory, dir.slash());
}

// Only the first "--" divides the line. It is dropped itself, while the second one reaches the
// module as an ordinary argument.
TEST(HostOptions, EverythingAfterTheFirstDoubleDashGoesToTheModule) {
  HostOptions options;
  ASSERT_EQ(
      parseArguments({"--speed", "9600", "--", "-F", "/x/Y.INI", "--mono", "--", "/N"}, options),
      std::nullopt);
  EXPECT_EQ(options.moduleArguments,
            (std::vector<std::string>{"-F", "/x/Y.INI", "--mono", "--", "/N"}));
  // The --mono stood after the divider, so it belongs to the module and must leave the host's
  // colour bit alone, while --speed before the divider still counts.
  EXPECT_EQ(options.user.userFlags & kColourTerminal, kColourTerminal);
  EXPECT_EQ(options.speed, 9600);
}

TEST(HostOptions, DoorOptions) {
  TempDir dir;
  HostOptions options;
  // The display directory is needed because --door is refused without --display-dir or --board.
  // The drop file path is never created here, and parsing must still succeed.
  ASSERT_EQ(parseArguments({"--door", "/bbs/node3", "--display-dir", dir.path, "--node", "3",
                            "--connect", "[::1]:5003", "--board-name", "Harbour BBS"},
                           options),
            std::nullopt);
  EXPECT_EQ(options.dropFile, "/bbs/node3");
  EXPECT_EQ(options.node, 3);
  EXPECT_EQ(options.doorLine, DoorLine::Connect);
  // The brackets only keep the colons of the IPv6 address apart from the one before the port:
  // "[::1]:5003" splits into "::1" and 5003.
  EXPECT_EQ(options.connectHost, "::1");
  EXPECT_EQ(options.connectPort, 5003);
  EXPECT_EQ(options.boardName, "Harbour BBS");

  // A fresh object, so that no value from the first parse can pass for a default.
  HostOptions defaults;
  ASSERT_EQ(parseArguments({"--door", "DOOR.SYS", "--display-dir", dir.path}, defaults),
            std::nullopt);
  EXPECT_EQ(defaults.doorLine, DoorLine::FromDropFile);
  EXPECT_EQ(defaults.boardName, "Quorvex");
  // With no --node the field stays unset; 0 could not be given on the command line, where the
  // range is 1-65535.
  EXPECT_FALSE(defaults.node);
}

// Where several options could claim the form, the table fixes which one wins: --check together
// with --login is a check, and --who with --board is a node command although --board can also
// select the listener.
TEST(HostOptions, TheFormIsNamedByTheOptionsThatAskForIt) {
  TempDir dir;
  TempDir board;
  // The listen line matters: the case that gives only --board gets its listener from this file,
  // since no --listen option is present.
  board.write("board.conf", "listen = 127.0.0.1:2323\n");
  const std::string users = dir.slash() + "users.db";
  struct {
    std::vector<std::string> arguments;
    Form form;
  } cases[] = {
      {{}, Form::Local},
      {{"--input", "keys.txt", "--mono"}, Form::Local},
      {{"--help", "--mono"}, Form::Help},
      {{"--version"}, Form::Version},
      {{"--new-board", dir.slash() + "new"}, Form::NewBoard},
      {{"--check", "--quiet"}, Form::Check},
      {{"--check", "--login", "--users", users}, Form::Check},
      {{"--listen", "127.0.0.1:2323"}, Form::Listener},
      {{"--listen-web", "127.0.0.1:8080"}, Form::Listener},
      {{"--listen-ssh", "127.0.0.1:2222"}, Form::Listener},
      {{"--board", board.path}, Form::Listener},  // its board.conf serves telnet callers
      {{"--login", "--users", users}, Form::Login},
      {{"--door", "DOOR.SYS", "--display-dir", dir.path}, Form::Door},
      {{"--list-users", "--users", users}, Form::AccountCommand},
      {{"--who", "--board", dir.path}, Form::NodeCommand},
  };
  for (const auto& c : cases) {
    HostOptions options;
    std::string words;
    // Joins the arguments into a label, because the table rows have no names of their own to show
    // in a failure.
    for (const std::string& word : c.arguments) words += word + " ";
    ASSERT_EQ(parseArguments(c.arguments, options), std::nullopt) << words;
    EXPECT_EQ(options.form, c.form) << words;
  }
}

// The rows probe both sides of each limit: the first and last accepted minute, the leap year rules
// for 4, 100 and 400, a day too many in a 30-day month, zero months and days, and text before or
// after the date.
TEST(ParseLastCall, TakesRealLocalTimesFrom1900To2155) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"2024-06-01 12:00", true},
      {"1900-01-01 00:00", true},
      {"2155-12-31 23:59", true},
      {"2024-02-29 10:00", true},
      {"2000-02-29 10:00", true},  // divisible by 400: a leap year
      {"1899-12-31 23:59", false},
      {"2156-01-01 00:00", false},
      {"1900-02-29 10:00", false},  // divisible by 100: no leap year
      {"2100-02-29 10:00", false},
      {"2023-02-29 10:00", false},
      {"2024-04-31 10:00", false},
      {"2024-13-01 10:00", false},
      {"2024-00-10 10:00", false},
      {"2024-01-00 10:00", false},
      {"2024-01-01 24:00", false},
      {"2024-01-01 10:60", false},
      {"2024-01-01", false},
      {"2024-01-01 10:00x", false},
      {"2024-01-01 10:00 ", false},
      {" 2024-01-01 10:00", false},  // only the written shape: no blanks, signs or short fields
      {"2024-+6-01 10:00", false},
      {"2024-01-01 10:-0", false},
      {"2024-1-01 10:00", false},
      {"yesterday", false},
      {"", false},
  };
  for (const auto& c : cases) {
    UserRecord user{1, 2, 3, 4, 5, kColourTerminal};
    // Only the verdict is compared here; a stored value is checked after the loop.
    EXPECT_EQ(parseLastCall(c.text, user), c.valid) << c.text;
  }
  UserRecord user{};
  // 2155 - 1900 = 255 is the largest value a byte can hold. 2156 would need 256, which is why the
  // accepted range ends where it does.
  ASSERT_TRUE(parseLastCall("2155-12-31 23:59", user));
  EXPECT_EQ(user.lastCallYear, 255);  // the year field is one unsigned byte
}

// One command line that must be refused. The message is matched directly after the "quorvex: "
// prefix, so it has to be the beginning of the error text, though it may stop early, as
// "--last-call" does.
struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;  // a part of what stderr must say
};

TEST(QuorvexCommandLine, BadOptionsAreUsageErrors) {
  TempDir dir;
  // An existing regular file serves two purposes: as a display directory it must be refused, and
  // as an input or drop file it is readable, so those rows fail for the reason they name.
  std::string file = dir.write("plain.txt", "x");
  // Never created, so the path is known not to exist as long as the temporary directory is new.
  std::string missing = dir.slash() + "missing";
  // Some rows also fix which complaint comes first. "--node 0" without --door reports the range
  // while "--node 2" reports the missing --door, so a value is judged before the combination of
  // options. An empty --speed value counts as given but not a number, unlike a --trace with
  // nothing after it, which needs a value. 99999999999 is made of digits only but exceeds a 32-bit
  // integer.
  const UsageCase cases[] = {
      {{"--display-dir", missing}, "--display-dir: no such directory: " + missing},
      {{"--display-dir=" + file}, "--display-dir: no such directory: " + file},
      {{"--display-dir"}, "--display-dir needs a value"},
      {{"--download-dir", missing}, "--download-dir: no such directory"},
      {{"--last-call", "2023-02-29 10:00"}, "--last-call: expected \"YYYY-MM-DD HH:MM\""},
      {{"--last-call=1899-12-31 23:59"}, "--last-call"},
      {{"--last-call", "2156-01-01 00:00"}, "--last-call"},
      {{"--speed", "fast"}, "--speed: not a whole number: fast"},
      {{"--speed=99999999999"}, "--speed: not a whole number"},
      {{"--speed", ""}, "--speed: not a whole number"},
      {{"--trace"}, "--trace needs a value"},
      {{"--input", missing}, "--input: cannot read " + missing},
      {{"--trace", missing + "/deeper/out.trace"}, "--trace: cannot write"},
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--bogus=1"}, "unknown option: --bogus=1"},
      {{"-F", "x.INI"}, "unknown option: -F (module options go after --)"},
      {{"stray"}, "unknown option: stray"},
      {{"--listen", "2323", "--input", file}, "--listen serves network callers"},
      {{"--listen", "2323", "--check"}, "--listen serves network callers"},
      {{"--listen", "::1:2323"}, "--listen: write an IPv6 address in brackets"},
      {{"--listen", "localhost:2323"}, "--listen: not a numeric IPv4 or IPv6 address"},
      {{"--listen", "127.0.0.1:70000"}, "--listen: not a port number"},
      {{"--listen", "[::1]2323"}, "--listen: expected [IPV6]:PORT"},
      {{"--listen-web", "8080", "--input", file}, "--listen-web serves network callers"},
      {{"--listen-web", "localhost:8080"}, "--listen-web: not a numeric IPv4 or IPv6 address"},
      {{"--web-origin", "https://bbs.example.org"}, "--web-origin and --trusted-proxy go with"},
      {{"--listen", "2323", "--trusted-proxy", "127.0.0.21"},
       "--web-origin and --trusted-proxy go with --listen-web"},
      {{"--listen-web", "8080", "--trusted-proxy", ","}, "--trusted-proxy needs at least one"},
      {{"--charset", "latin1"}, "--charset: expected auto, cp437 or utf8"},
      {{"--max-nodes", "0"}, "--max-nodes: expected 1-10000"},
      {{"--max-per-address", "x"}, "--max-per-address: expected 1-10000"},
      {{"--idle", "-1"}, "--idle: expected 0-86400"},
      {{"--mono", "--ansi"}, "--mono and --ansi contradict each other"},
      {{"--door"}, "--door needs a value"},
      {{"--door", file}, "--door needs --display-dir or --board: a drop file does not name it"},
      {{"--door", file, "--display-dir", dir.path, "--listen", "2323"},
       "--door serves the board's caller"},
      {{"--door", file, "--display-dir", dir.path, "--input", file},
       "--door serves the board's caller"},
      {{"--door", file, "--display-dir", dir.path, "--check"}, "--door serves the board's caller"},
      {{"--door", file, "--display-dir", dir.path, "--download-dir", dir.path},
       "--download-dir does not go with --door"},
      {{"--door", file, "--display-dir", dir.path, "--last-call", "2024-01-01 10:00"},
       "--last-call and --speed do not go with --door: the drop file tells"},
      {{"--door", file, "--display-dir", dir.path, "--speed", "2400"},
       "--last-call and --speed do not go with --door: the drop file tells"},
      {{"--door", file, "--display-dir", dir.path, "--stdio", "--connect", "127.0.0.1:2000"},
       "--stdio, --stdio-telnet and --connect: give one of them"},
      {{"--door", file, "--display-dir", dir.path, "--stdio-telnet", "--stdio"},
       "--stdio, --stdio-telnet and --connect: give one of them"},
      {{"--node", "2"}, "--node, --stdio, --stdio-telnet and --connect go with --door"},
      {{"--stdio"}, "--node, --stdio, --stdio-telnet and --connect go with --door"},
      {{"--connect", "127.0.0.1:2000"},
       "--node, --stdio, --stdio-telnet and --connect go with --door"},
      {{"--node", "0"}, "--node: expected 1-65535"},
      {{"--node", "2x"}, "--node: expected 1-65535"},
      {{"--connect", "2000"}, "--connect: expected HOST:PORT or [IPV6]:PORT, got 2000"},
      {{"--connect", "::1:2000"}, "--connect: expected HOST:PORT"},
      {{"--connect", "[::1]:"}, "--connect: expected HOST:PORT"},
      {{"--connect", "localhost:65536"}, "--connect: expected HOST:PORT"},
      {{"--board-name", ""}, "--board-name needs a name"},
      {{"--max-unauthenticated", "0"}, "--max-unauthenticated: expected 1-10000"},
      {{"--who"}, "--who, --hangup and --send need --board DIR"},
      {{"--who", "--board", dir.path, "--listen", "2323"},
       "--who, --hangup and --send run on their own"},
      {{"--who", "--board", dir.path, "--list-users"},
       "--who, --hangup and --send run on their own"},
      {{"--who", "--hangup", "2", "--board", dir.path}, "only one of --who, --hangup and --send"},
      {{"--hangup", "x", "--board", dir.path}, "--hangup needs a node number"},
      {{"--hangup", "0", "--board", dir.path}, "--hangup needs a node number"},
      {{"--send", "3"}, "--send needs a node number or all, and a text"},
      {{"--send", "3", "--board", dir.path}, "--send needs a node number or all, and a text"},
      {{"--send", "every", "hi", "--board", dir.path}, "--send: expected a node number or all"},
      {{"--send", "all", "two\nlines", "--board", dir.path}, "--send: the text is one line"},
  };
  for (const UsageCase& c : cases) {
    std::string out, err;
    // Status 2 marks a refused command line. A trace that opens but cannot be written ends with 1
    // instead, as the tests of how a visit ends show.
    EXPECT_EQ(testing::runQuorvex(c.arguments, out, err), 2) << c.message;
    EXPECT_NE(err.find("quorvex: " + c.message), std::string::npos) << err;
    // Whatever the error, the user must be pointed to the help text.
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
    // Errors go to stderr alone, so a pipe reading stdout receives nothing from a refused run.
    EXPECT_EQ(out, "") << c.message;
  }
}

// The list is kept by hand: an option is checked only once its name stands here. The entry "--
// MODULE" looks for the part on module arguments, not for an option.
TEST(QuorvexCommandLine, HelpDescribesEveryOption) {
  std::string out, err;
  ASSERT_EQ(testing::runQuorvex({"--help"}, out, err), 0);
  for (const char* option : {"--display-dir",
                             "--last-call",
                             "--mono",
                             "--speed",
                             "--module",
                             "--input",
                             "--download-dir",
                             "--trace",
                             "--help",
                             "-- MODULE",
                             "--listen",
                             "--max-nodes",
                             "--max-per-address",
                             "--idle",
                             "--log",
                             "--charset",
                             "--ansi",
                             "--door",
                             "--node",
                             "--stdio",
                             "--stdio-telnet",
                             "--connect",
                             "--board-name",
                             "--listen-web",
                             "--web-origin",
                             "--trusted-proxy"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  // Help that was asked for is a normal result, so it goes to stdout with status 0 and leaves
  // stderr empty, the reverse of a usage error.
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace quorvex
