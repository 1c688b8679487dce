// DIR/board.conf: its keys are the serving forms' long options, each value read as the command
// line reads it, and the command line takes the file's place.
#include "app/board_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/form_options.h"
#include "app/parse_host_options.h"
#include "app/setting_keys.h"
#include "support/parse_arguments.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::parseArguments;
using testing::TempDir;

// Lists the key names in the order of the table. The duplicate check and the test of a new board's
// file both start from this list, so a key added to the table is covered by them without a change
// here.
std::vector<std::string> keyNames() {
  std::vector<std::string> names;
  for (const SettingKey& key : settingKeys()) names.push_back(key.name);
  return names;
}

// findSettingKey answers null for a name that is no key. Tests that look at a key's fields assert
// this first.
bool isKey(const std::string& name) {
  return findSettingKey(name) != nullptr;
}

// Works from both sides: each option the four usage texts show must be a key, and so must six more
// names, while a list of other names must stay out. A new option in one of those usage texts
// therefore needs an entry in the key table.
TEST(SettingKeys, AreTheServingFormsOptionsAndNoCommand) {
  // Every option of the listener's, the balancer's, the web's and SSH's part of --help.
  for (const char* usage : {kListenerUsage, kBalancerUsage, kWebUsage, kSshUsage}) {
    for (const SettingKey& option : optionsOfUsage(usage)) {
      EXPECT_TRUE(isKey(option.name)) << option.name;
    }
  }
  for (const char* name : {"board-name", "charset", "users", "spool", "trace", "no-new-users"}) {
    EXPECT_TRUE(isKey(name)) << name;
  }
  // A name from this list that became a key would be accepted in board.conf. The case "help = yes"
  // further down depends on its absence too.
  for (const char* name : {"help",           "version", "check",        "quiet",     "new-board",
                           "board",          "input",   "download-dir", "last-call", "speed",
                           "module",         "cp437",   "list-users",   "add-user",  "remove-user",
                           "reset-password", "unlock",  "set-charset",  "login",     "door",
                           "node",           "stdio",   "stdio-telnet", "connect"}) {
    EXPECT_FALSE(isKey(name)) << name;
  }
  std::vector<std::string> names = keyNames();
  std::vector<std::string> sorted = names;
  // Sorting brings equal names next to each other, so adjacent_find reaches the end only when no
  // name occurs twice.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a key twice";
}

TEST(SettingKeys, ASwitchIsWhatTheCommandLineTakesWithoutAValue) {
  // What --help shows is what the parser does: a key without a value's name is a switch.
  for (const SettingKey& key : settingKeys()) {
    const std::string option = "--" + key.name;
    // The option is the last word, so nothing follows that could serve as its value. An option
    // that needs one must report an error, and a switch must not. The pointer reads from option,
    // which has to live as long as words is in use.
    const char* argv[] = {"quorvex", option.c_str(), nullptr};
    OptionWords words(2, argv, 1);
    HostOptions options;
    OptionRead read = parseFormOption(words, options);
    ASSERT_TRUE(read.known) << key.name;
    EXPECT_EQ(!read.error, key.metavar.empty()) << key.name << ": " << read.error.value_or("");
  }
  for (const char* name :
       {"log", "tls-cert", "tls-key", "ssh-host-key", "users", "spool", "trace", "display-dir"}) {
    // The assertion leaves the test before the next line could follow a null pointer.
    ASSERT_TRUE(isKey(name)) << name;
    EXPECT_TRUE(findSettingKey(name)->path) << name;
  }
  for (const char* name : {"listen", "board-name", "max-nodes", "proxy-from"}) {
    EXPECT_FALSE(findSettingKey(name)->path) << name;
  }
}

TEST(SettingKeys, HelpsOptionsAreReadWithTheirValuesAndMeanings) {
  // The sample mixes real entries with lines that only look like them. The sentence that mentions
  // --listen, --trace and --machine gives no option, and the second --users line adds no second
  // one. That leaves five: metrics, listen-web, proxy-protocol, users and set-charset.
  const std::vector<SettingKey> options = optionsOfUsage(
      "  --metrics [ADDR:]PORT serve metrics\n"
      "  --listen-web [ADDR:]PORT\n"
      "                        serve the page,\n"
      "                        with a terminal\n"
      "  --proxy-protocol      every connection\n"
      "  With --listen, --trace FILE writes FILE.N (FILE.MACHINE.N with\n"
      "  --machine).\n"
      "  --users FILE          a file\n"
      "  --users postgresql://HOST/DB\n"
      "  --set-charset HANDLE auto|cp437|utf8\n");
  ASSERT_EQ(options.size(), 5u);
  EXPECT_EQ(options[0].name, "metrics");
  EXPECT_EQ(options[0].metavar, "[ADDR:]PORT");
  EXPECT_EQ(options[0].meaning, "serve metrics");
  EXPECT_EQ(options[1].metavar, "[ADDR:]PORT");
  // A meaning that runs over several lines is joined with single blanks.
  EXPECT_EQ(options[1].meaning, "serve the page, with a terminal");
  EXPECT_EQ(options[2].metavar, "");
  EXPECT_EQ(options[3].metavar, "FILE");
  // The value's name may itself hold a blank. In the sample each meaning starts after 24
  // characters, but "auto" starts after 23, so it still belongs to the value.
  EXPECT_EQ(options[4].metavar, "HANDLE auto|cp437|utf8");
}

TEST(BoardSettings, EveryLineWithAProblemIsNamedWithWhatIsWrong) {
  struct Case {
    std::string line, problem;
  };
  // Each line has one fault. The last case gives its length, 9, because a plain literal would end
  // at the NUL: seven characters of "log = a", the NUL and "b". Bytes that cannot be printed must
  // come back as \x01 and \xFF in the message.
  const Case cases[] = {
      {"lisen = 2323", "lisen is no setting; did you mean listen?"},
      {"--max-nodes = 4", "--max-nodes is no setting; did you mean max-nodes?"},
      {"frobnicate = 1", "frobnicate is no setting"},
      {"max-nodes = many", "max-nodes = many: expected 1-10000"},
      {"max-nodes = 0", "max-nodes = 0: expected 1-10000"},
      {"idle =", "idle needs a value (SECONDS)"},
      {"charset = ebcdic", "charset: expected auto, cp437 or utf8, got ebcdic"},
      {"machine = a b", "machine = a b: a name without blanks or slashes"},
      {"proxy-protocol = maybe", "proxy-protocol is a switch: yes or no, not \"maybe\""},
      {"display-dir = no-such-folder", "display-dir: no such directory: /x/no-such-folder"},
      {"help = yes", "help is no setting"},
      {"listen 2323", "\"listen 2323\" is no \"key = value\" line"},
      {"= 2323", "a line without a key"},
      {"\x01\xff = 1", "\\x01\\xFF is no setting"},
      {std::string("log = a\0b", 9), "a line holding a NUL byte"},
  };
  for (const Case& c : cases) {
    BoardSettings read = readBoardSettings("# settings\n\n" + c.line + "\n", "b/board.conf", "/x/");
    ASSERT_EQ(read.problems.size(), 1u) << c.line;
    EXPECT_EQ(read.problems[0].kind, FindingKind::BoardSettings);
    EXPECT_TRUE(isProblem(read.problems[0].kind));
    EXPECT_EQ(read.problems[0].where, "b/board.conf:3") << c.line;
    // Finding the text at position 0 makes the expected problem a prefix, so a message may say
    // more after it.
    EXPECT_EQ(read.problems[0].text.find(c.problem), 0u) << read.problems[0].text;
    EXPECT_TRUE(read.settings.empty()) << c.line;
  }
  // A repeated key is reported at its second line and names the first. With \r\n endings the
  // carriage return must not become part of the key, the value or the line count.
  BoardSettings twice = readBoardSettings("log = a\r\nlog = b\r\n", "board.conf", "/x/");
  ASSERT_EQ(twice.problems.size(), 1u);
  EXPECT_EQ(twice.problems[0].where, "board.conf:2");
  EXPECT_EQ(twice.problems[0].text, "log is set again (first at line 1)");
}

TEST(BoardSettings, ValuesAreTrimmedAndPathsStartInTheBoardFolder) {
  // Covers blanks around key and value, a commented line, a value with its own " = ", a relative
  // and an absolute path, a database address that must not get the folder put before it, both
  // states of a switch, and a last line without a line end.
  BoardSettings read = readBoardSettings(
      "  listen =  127.0.0.1:2323  \r\n"
      "#listen-web = 8080\n"
      "board-name = The Lantern = Lit\n"
      "log = calls.log\n"
      "tls-cert = /etc/ssl/board.pem\n"
      "users = postgresql://db.example.org/board\n"
      "proxy-protocol = no\n"
      "no-new-users = yes",
      "b/board.conf", "/srv/b/");
  // The message reads problems[0] only when the assertion fails, which is when the list has an
  // element.
  ASSERT_TRUE(read.problems.empty()) << read.problems[0].text;
  std::vector<std::vector<std::string>> words;
  for (const BoardSetting& setting : read.settings) words.push_back(settingWords(setting));
  // A switch set to no still counts as a setting but gives no words, hence the empty entry. A
  // switch set to yes gives its option alone, without a value.
  const std::vector<std::vector<std::string>> expected = {
      {"--listen", "127.0.0.1:2323"},
      {"--board-name", "The Lantern = Lit"},
      {"--log", "/srv/b/calls.log"},
      {"--tls-cert", "/etc/ssl/board.pem"},
      {"--users", "postgresql://db.example.org/board"},
      {},
      {"--no-new-users"},
  };
  EXPECT_EQ(words, expected);
  EXPECT_EQ(read.settings[0].line, 1);
  EXPECT_EQ(read.settings[1].line, 3);
}

TEST(BoardSettings, ANewBoardsFileListensOnLoopbackAndNamesEveryOtherKeyCommented) {
  const std::string text = newBoardSettings();
  BoardSettings read = readBoardSettings(text, "board.conf", "/x/");
  EXPECT_TRUE(read.problems.empty());
  ASSERT_EQ(read.settings.size(), 1u);
  EXPECT_EQ(settingWords(read.settings[0]),
            (std::vector<std::string>{"--listen", "127.0.0.1:2323"}));
  for (const std::string& name : keyNames()) {
    if (name == "listen") continue;
    // The line feed before # ties the match to the start of a line, so a key mentioned within a
    // sentence does not count.
    EXPECT_NE(text.find("\n#" + name + " = "), std::string::npos) << name;
  }
  // Uncommented, each key's line is one the reader understands as a key it knows.
  std::string uncommented;
  // For a line such as "#log = x" the first blank is at 4, so substr(1, 3) gives "log", a key, and
  // the # is dropped. A sentence that starts with "# " gives an empty name instead and is kept as
  // it is.
  for (const std::string& line : testing::splitLines(text)) {
    uncommented += (line.starts_with("#") && line.find(" = ") != std::string::npos &&
                    isKey(line.substr(1, line.find(' ') - 1)))
                       ? line.substr(1) + "\n"
                       : line + "\n";
  }
  // Looks for unknown keys alone. The sample values may still cause other problems without failing
  // this test.
  for (const Finding& problem : readBoardSettings(uncommented, "board.conf", "/x/").problems) {
    EXPECT_EQ(problem.text.find(" is no setting"), std::string::npos) << problem.text;
  }
}

class BoardFile : public ::testing::Test {
 protected:
  void settings(const std::string& text) { dir.write("b/board.conf", text); }
  std::string board() const { return dir.slash() + "b"; }
  TempDir dir;
};

TEST_F(BoardFile, TheCommandLineTakesTheFilesPlace) {
  settings(
      "listen = 127.0.0.1:2323\n"
      "board-name = From The File\n"
      "trusted-proxy = 127.0.0.2,127.0.0.3\n"
      "listen-web = 127.0.0.1:8080\n"
      "charset = utf8\n"
      "ansi = yes\n"
      "log = calls.log\n");
  HostOptions options;
  // --cp437 and --mono have other names than the file's charset and ansi but settle the same
  // options. Precedence must therefore follow what an option sets and not how it is spelt.
  ASSERT_EQ(parseArguments({"--board", board(), "--board-name", "Given", "--trusted-proxy",
                            "127.0.0.9", "--cp437", "--mono"},
                           options),
            std::nullopt);
  EXPECT_EQ(options.listenAddress, "127.0.0.1:2323");
  EXPECT_EQ(options.webListenAddress, "127.0.0.1:8080");
  EXPECT_EQ(options.boardName, "Given");
  EXPECT_EQ(options.trustedProxies, std::vector<std::string>{"127.0.0.9"});  // not added to
  EXPECT_EQ(options.charset, Charset::Cp437);              // --cp437 sets what charset sets
  EXPECT_EQ(options.user.userFlags & kColourTerminal, 0);  // --mono, not the file's ansi
  EXPECT_EQ(options.logFile, board() + "/calls.log");
  EXPECT_EQ(options.usersFile, board() + "/users.db");  // a served board remembers its callers
  EXPECT_TRUE(options.settingsProblems.empty());
}

TEST_F(BoardFile, AnotherUseOfTheBoardReadsOnlyWhereItsAccountsAndFilesAre) {
  // The folder must exist before parsing, since a display-dir that names no directory is a
  // problem.
  dir.write("b/art/BLTMENU.ANS", "menu");
  settings(
      "listen = 127.0.0.1:2323\n"
      "tls-cert = c.pem\n"
      "users = callers.db\n"
      "display-dir = art\n"
      "board-name = Lantern\n");
  // The first element spells out its type so that the list's type can be deduced; the bare braces
  // after it convert to that type.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--check"}, {"--list-users"}, {"--input", "keys.txt"}}) {
    std::vector<std::string> arguments{"--board", board()};
    arguments.insert(arguments.end(), other.begin(), other.end());
    HostOptions options;
    ASSERT_EQ(parseArguments(arguments, options), std::nullopt) << other[0];
    // The file has a tls-cert without a tls-key. These uses neither take the certificate nor stop
    // because of the missing key.
    EXPECT_FALSE(options.listenAddress || options.tlsCertificate) << other[0];
    EXPECT_EQ(options.displayDirectory, board() + "/art/") << other[0];
    EXPECT_EQ(options.boardName, "Lantern") << other[0];
    if (other[0] == "--list-users") {
      EXPECT_EQ(options.usersFile, board() + "/callers.db");
    }
  }
  // An account command logs its change where the board logs.
  settings("listen = 127.0.0.1:2323\nlog = calls.log\nmachine = lantern\n");
  HostOptions unlocking;
  ASSERT_EQ(parseArguments({"--board", board(), "--unlock", "Ava"}, unlocking), std::nullopt);
  EXPECT_EQ(unlocking.logFile, board() + "/calls.log");
  EXPECT_EQ(unlocking.machine, "lantern");
  EXPECT_FALSE(unlocking.listenAddress);
  HostOptions checking;
  ASSERT_EQ(parseArguments({"--board", board(), "--check"}, checking), std::nullopt);
  // A check changes nothing on the board, and it does not take over the log file either, unlike
  // --unlock above.
  EXPECT_FALSE(checking.logFile);
  // Brings back the first file, whose certificate without a key is the conflict looked for next.
  settings(
      "listen = 127.0.0.1:2323\n"
      "tls-cert = c.pem\n"
      "users = callers.db\n"
      "display-dir = art\n"
      "board-name = Lantern\n");
  // What does not go together as served is a problem for --check to list.
  HostOptions checked;
  ASSERT_EQ(parseArguments({"--check", "--board", board()}, checked), std::nullopt);
  ASSERT_EQ(checked.settingsProblems.size(), 1u);
  // The conflict lies between options and not in one line, so the place is the file without a line
  // number.
  EXPECT_EQ(checked.settingsProblems[0].where, board() + "/board.conf");
  EXPECT_EQ(checked.settingsProblems[0].text, "as served: --tls-cert and --tls-key go together");
}

TEST_F(BoardFile, AFileThatIsNoSettingsFileIsAProblemAndABoardWithoutOneIsAsBefore) {
  HostOptions options;
  // Writing the profile also creates the folder b, which so far has no board.conf.
  dir.write("b/QUORVEX.INI", "");
  ASSERT_EQ(parseArguments({"--board", board()}, options), std::nullopt);
  EXPECT_TRUE(options.settingsProblems.empty());
  EXPECT_FALSE(options.listenAddress);
  // 2 << 20 is 2,097,152 bytes, twice the 1 MiB limit. Parsing still succeeds, and the fault is
  // listed in settingsProblems.
  settings(std::string(2 << 20, 'x'));
  HostOptions large;
  ASSERT_EQ(parseArguments({"--board", board()}, large), std::nullopt);
  ASSERT_EQ(large.settingsProblems.size(), 1u);
  EXPECT_EQ(large.settingsProblems[0].text, "is larger than 1 MiB: no settings file is");
  // The file has to go first, because a directory cannot be created under a name already taken by
  // a file.
  std::filesystem::remove(board() + "/board.conf");
  std::filesystem::create_directory(board() + "/board.conf");
  HostOptions folder;
  ASSERT_EQ(parseArguments({"--board", board()}, folder), std::nullopt);
  ASSERT_EQ(folder.settingsProblems.size(), 1u);
  EXPECT_EQ(folder.settingsProblems[0].text, "is not a regular file");
}

}  // namespace
}  // namespace quorvex
