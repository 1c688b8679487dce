// What a caller with an account meets over telnet before and around the bulletins: the
// board's name and welcome screen, the welcome-back line, the character set shown by example
// and changed at the login, one-key questions that take Enter, and control keys that never
// hang a network caller up.
#include <gtest/gtest.h>

#include "accounts/account_store.h"
#include "accounts/account_time.h"
#include "caller/line_caller.h"
#include "listener_fixture.h"
#include "support/caller_script.h"

namespace quorvex {
namespace {

using namespace testing;

constexpr char kCp437Box[] = "\xDA\xC4\xC4\xC4\xC4\xBF";
constexpr char kUtf8Box[] = "┌────┐";
constexpr char kMenuPrompt[] = "Q)uit: ";

/// A long plain bulletin: many screenfuls, its last line marked.
std::string longBulletin() {
  std::string text;
  for (int row = 1; row <= 120; ++row) text += "row " + std::to_string(row) + " of the tides\r\n";
  return text + "THE LAST LINE\r\n";
}

struct Arrival : ::testing::Test {
  Arrival() {
    board.write("BLTMENU.ASC", "the menu \xCD\xCD\xCD\r\n");
    board.write("BLT-1.ASC", longBulletin());
    board.write("BLT-2.ASC", "two\r\n");
    board.write("WELCOME.ANS", "\x1b[1;33mcolour \xB0\xB1\xB2 welcome\x1b[0m\r\n");
    board.write("WELCOME.ASC", "plain welcome\r\n");
  }
  /// A listener on the board with accounts and these options.
  RunningListener& start(std::vector<std::string> options = {"--mono"}) {
    std::vector<std::string> all{"--display-dir", board.path,     "--users",
                                 users,           "--board-name", "The Lantern BBS"};
    all.insert(all.end(), options.begin(), options.end());
    listener.emplace(all);
    return *listener;
  }
  /// A new caller at the character-set question, registering handle; yes is how they
  /// answer the registration question.
  std::unique_ptr<TelnetClient> registering(const std::string& handle,
                                            const std::string& yes = "y") {
    auto caller = listener->call();
    EXPECT_TRUE(play(*caller, {{"Handle", handle + "\r"},
                               {"Y)es, N)o [Y]: ", yes},
                               {"Choose a password", "tidewater\r"},
                               {"again", "tidewater\r"}}));
    EXPECT_TRUE(caller->waitFor("U)TF-8 [A]: "));
    return caller;
  }
  /// A caller back with handle, at the welcome-back line.
  std::unique_ptr<TelnetClient> returning(const std::string& handle) {
    auto caller = listener->call();
    EXPECT_TRUE(play(*caller, {{"Handle", handle + "\r"}, {"Password", "tidewater\r"}}));
    EXPECT_TRUE(caller->waitFor("Welcome back, "));
    return caller;
  }
  std::optional<Account> account(const std::string& handle) {
    std::string error;
    std::unique_ptr<AccountStore> store = openAccountStore(users, error);
    EXPECT_TRUE(store) << error;
    return store ? store->find(handle) : std::nullopt;
  }
  /// A first call of handle: registered, the character set left to the terminal, past the
  /// welcome line, and quit.
  void firstCall(const std::string& handle) {
    auto caller = registering(handle);
    caller->sendKeys("a");
    ASSERT_TRUE(caller->waitFor("This is your first call.\r\nPress Enter to go on, or C"));
    caller->sendKeys("\r");
    quit(*caller, handle, 1);
  }
  /// Ends the call from the menu and waits until the visit is counted.
  void quit(TelnetClient& caller, const std::string& handle, int64_t calls) {
    ASSERT_TRUE(caller.waitFor(kMenuPrompt)) << caller.data;
    caller.sendKeys("q\r");
    ASSERT_TRUE(caller.waitForClose());
    ASSERT_TRUE(eventually([&] {
      std::optional<Account> found = account(handle);
      return found && found->calls == calls;
    }));
  }
  /// What arrived since the last match up to the end.
  static std::string unmatched(const TelnetClient& caller) {
    return caller.data.substr(caller.matched);
  }

  TempDir board;
  TempDir store;
  std::string users = store.slash() + "users.db";
  std::optional<RunningListener> listener;
};

TEST_F(Arrival, TheBoardsNameAndWelcomeScreenComeBeforeTheHandle) {
  struct Case {
    std::vector<std::string> options;
    std::string screen;
  } cases[] = {
      {{"--mono"}, "plain welcome\r\n"},
      // Colour, and code page 437 written as UTF-8 for an xterm.
      {{"--ansi"}, "\x1b[1;33mcolour ░▒▓ welcome\x1b[0m\r\n"},
  };
  for (const Case& c : cases) {
    start(c.options);
    auto caller = listener->call();
    ASSERT_TRUE(caller->waitFor("Handle (Enter alone hangs up): ")) << caller->data;
    size_t name = caller->data.find("Welcome to The Lantern BBS.\r\n");
    size_t screen = caller->data.find(c.screen);
    EXPECT_NE(name, std::string::npos) << caller->data;
    EXPECT_NE(screen, std::string::npos) << c.screen << "\n" << caller->data;
    EXPECT_LT(name, screen);
  }
}

TEST_F(Arrival, TheWelcomeBackLineNamesThePreviousCallAndWaitsForEnter) {
  start();
  firstCall("Alice");

  std::optional<Account> stored = account("alice");
  ASSERT_TRUE(stored && stored->previousCall);
  auto second = returning("alice");
  ASSERT_TRUE(second->waitFor("Press Enter to go on"));
  EXPECT_NE(second->data.find("Welcome back, Alice. Your last call was " +
                              localDateText(*stored->previousCall) + "."),
            std::string::npos)
      << second->data;
  // Held: the menu does not wipe it while the caller reads.
  EXPECT_FALSE(second->waitFor(kMenuPrompt, std::chrono::milliseconds(1500)));
  second->sendKeys("\r");
  quit(*second, "Alice", 2);
}

TEST_F(Arrival, TheWelcomeBackLineWaitsForEnterUntilTheIdleLimitEndsASilentCall) {
  start();
  firstCall("Alice");

  listener.reset();
  start({"--mono", "--idle", "1"});
  auto silent = returning("alice");
  ASSERT_TRUE(silent->waitFor("Press Enter to go on"));
  ASSERT_TRUE(silent->waitFor(kIdleDisconnect));
  ASSERT_TRUE(silent->waitForClose());
  EXPECT_EQ(silent->data.find(kMenuPrompt), std::string::npos) << silent->data;
  // Logged in: the visit counts however short.
  EXPECT_TRUE(eventually([&] { return account("alice")->calls == 2; }));
}

TEST_F(Arrival, TheCharacterSetIsShownByExampleAndCanBeChangedAtTheLogin) {
  start();
  auto caller = registering("Bea");
  // The same box in both sets, each as its own bytes whatever the terminal reads.
  EXPECT_NE(caller->data.find("P)C (code page 437):  " + std::string(kCp437Box)), std::string::npos)
      << caller->data;
  EXPECT_NE(caller->data.find("U)TF-8:  " + std::string(kUtf8Box)), std::string::npos)
      << caller->data;
  caller->sendKeys("\r");  // Enter: Auto
  ASSERT_TRUE(caller->waitFor("Press Enter"));
  caller->sendKeys("\r");
  ASSERT_TRUE(caller->waitFor("the menu ═══"));  // Auto: an xterm reads UTF-8
  quit(*caller, "Bea", 1);
  EXPECT_EQ(account("Bea")->charset, Charset::Auto);

  auto back = returning("Bea");
  back->sendKeys("c");
  ASSERT_TRUE(back->waitFor(kCp437Box));
  ASSERT_TRUE(back->waitFor("U)TF-8 [A]: "));
  back->sendKeys("p");
  ASSERT_TRUE(back->waitFor("The board sends you code page 437.\r\nPress Enter"));
  back->sendKeys("\r");
  ASSERT_TRUE(back->waitFor("the menu \xCD\xCD\xCD")) << unmatched(*back);
  quit(*back, "Bea", 2);
  EXPECT_EQ(account("Bea")->charset, Charset::Cp437);

  auto later = returning("Bea");
  later->sendKeys("\r");
  EXPECT_TRUE(later->waitFor("the menu \xCD\xCD\xCD")) << unmatched(*later);
}

TEST_F(Arrival, EnterTakesTheDefaultAndAnEnterBehindAKeyIsNoAnswerToTheNextQuestion) {
  start();
  struct Case {
    std::string handle;
    std::string yes;  // the answer to "Register it as your handle?"
  } cases[] = {{"Cody", "\r"}, {"Dora", "y\r\n"}, {"Emil", "Y\n"}};  // 3 an hour per address
  for (const Case& c : cases) {
    auto caller = registering(c.handle, c.yes);
    EXPECT_EQ(caller->data.find("A password needs at least 6 characters."), std::string::npos)
        << c.handle << ": " << caller->data;
    EXPECT_EQ(caller->data.find("The two passwords differ."), std::string::npos) << c.handle;
    caller->sendKeys("u\r\n");
    ASSERT_TRUE(caller->waitFor("This is your first call.")) << c.handle;
    // The Enter behind the U is not the Enter that lets the welcome-back line go.
    EXPECT_FALSE(caller->waitFor(kMenuPrompt, std::chrono::milliseconds(1000))) << c.handle;
    caller->sendKeys("\r");
    quit(*caller, c.handle, 1);
    EXPECT_EQ(account(c.handle)->charset, Charset::Utf8) << c.handle;
  }
}

TEST_F(Arrival, CtrlCStopsAListingAndIsIgnoredAtAPrompt) {
  start();
  auto caller = registering("Gus");
  caller->sendKeys("a");
  ASSERT_TRUE(caller->waitFor("Press Enter"));
  caller->sendKeys("\r");
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));

  // At the prompt: Ctrl-C, Ctrl-D, telnet Interrupt Process and Break change nothing.
  caller->sendKeys("\x03\x04");
  caller->sendRaw("\xff\xf4\xff\xf3");
  caller->sendKeys("2\r");
  ASSERT_TRUE(caller->waitFor("two\r\n")) << unmatched(*caller);

  // At a More prompt: the listing stops as Q stops it.
  ASSERT_TRUE(caller->waitFor("continue"));
  caller->sendKeys("\r");
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  caller->sendKeys("1\r");
  ASSERT_TRUE(caller->waitFor("-- More --"));
  caller->sendKeys("\x03");
  ASSERT_TRUE(caller->waitFor("continue")) << unmatched(*caller);
  EXPECT_EQ(caller->data.find("THE LAST LINE"), std::string::npos);

  // Typed while the bulletin goes out: it stops before its end too.
  caller->sendKeys("\r");
  ASSERT_TRUE(caller->waitFor(kMenuPrompt));
  caller->sendKeys("1\r\x03");
  ASSERT_TRUE(caller->waitFor("continue")) << unmatched(*caller);
  EXPECT_EQ(caller->data.find("THE LAST LINE"), std::string::npos);
  EXPECT_EQ(caller->data.find("row 40 "), std::string::npos);
  caller->sendKeys("\r");
  quit(*caller, "Gus", 1);
  // The call ended by Q, not by any of the control keys.
  EXPECT_TRUE(eventually([&] { return listener->log().find("s quit\n") != std::string::npos; }))
      << listener->log();
}

}  // namespace
}  // namespace quorvex
