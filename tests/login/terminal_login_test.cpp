// The login at the terminal form, as a board offering SSH runs it (sshd's ForceCommand).
#include <gtest/gtest.h>

#include "accounts/account_store.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace quorvex {
namespace {

using namespace testing;

// Each prompt must appear before the key that answers it is sent, so the caller goes through the
// steps in order: new handle, confirmation, password twice, display choice, first call, quit. A
// failed wait prints what the pane has shown.
TEST(TerminalLogin, ACallerAtTheTerminalRegistersThenReadsTheBoard) {
  ASSERT_TRUE(TmuxPane::available()) << "needs tmux, which make test installs";
  TempDir dir;
  const std::string samples = std::string(QUORVEX_SOURCE_DIR) + "/samples/";
  const std::string users = dir.slash() + "users.db";
  TmuxPane pane("login");
  // The shell echoes the program's exit status once it ends, which is how the test learns of a
  // clean exit. The final sleep keeps the pane's command running so that this last line can still
  // be read.
  ASSERT_TRUE(pane.start(shellQuote(QUORVEX_BINARY) + " --users " + shellQuote(users) +
                         " --login --mono --display-dir " + shellQuote(samples + "display") +
                         " --module " + shellQuote(samples + "QUORVEX.EXE") +
                         "; echo LOGIN-DONE $?; exec sleep 3600"));
  ASSERT_TRUE(pane.shows("Handle")) << pane.seen;
  pane.enter("Keeper");
  ASSERT_TRUE(pane.shows("Y)es")) << pane.seen;
  pane.type("y");
  ASSERT_TRUE(pane.shows("Choose a password")) << pane.seen;
  pane.enter("lighthouse");
  ASSERT_TRUE(pane.shows("Type it again")) << pane.seen;
  // Looked for once the second prompt is up, when the first entry has been typed and handled.
  EXPECT_EQ(pane.seen.find("lighthouse"), std::string::npos) << "the password was shown";
  pane.enter("lighthouse");
  ASSERT_TRUE(pane.shows("A)uto")) << pane.seen;
  pane.type("a");
  ASSERT_TRUE(pane.shows("This is your first call.")) << pane.seen;
  pane.press("Enter");
  ASSERT_TRUE(pane.shows("Q)uit:")) << pane.seen;
  pane.enter("q");
  ASSERT_TRUE(pane.shows("LOGIN-DONE 0")) << pane.seen;
  std::string error;
  // Opened after the program has ended, so the account comes from the file. It registered as
  // "Keeper" and is looked up as "keeper".
  std::unique_ptr<AccountStore> store = openAccountStore(users, error);
  ASSERT_TRUE(store) << error;
  std::optional<Account> keeper = store->find("keeper");
  ASSERT_TRUE(keeper);
  // The call that registered the account counts as its first.
  EXPECT_EQ(keeper->calls, 1);
}

}  // namespace
}  // namespace quorvex
