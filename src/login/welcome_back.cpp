/*
 * Words the greeting that follows a login and holds it on the screen until Enter, with the
 * character set question on offer meanwhile.
 */
#include "login/welcome_back.h"

#include "accounts/account_time.h"
#include "login/charset_question.h"

namespace quorvex {

std::string welcomeBackText(const std::string& handle, std::optional<UtcSeconds> previousCall) {
  std::string when = previousCall ? localDateText(*previousCall) : std::string();
  // No previous call and an empty date text both end here.
  if (when.empty()) return kFirstCall;
  return "Welcome back, " + handle + ". Your last call was " + when + ".";
}

void holdWelcomeBack(LineCaller& caller, const std::string& text,
                     const std::function<void(Charset)>& changed) {
  std::string shown = text;
  for (;;) {
    caller.put("\r\n" + shown + "\r\n" + kWelcomeBackKeys + " ");
    bool change = false;
    while (!change) {
      Key key = caller.nextKey();  // minds the idle limit and the login's time
      // Leaves the inner loop only; change, still false, then ends the outer one. Keys other than
      // Enter and C are passed over without drawing the line again.
      if (isEnterKey(key)) break;
      change = !key.isSequence() && (key.byte() == 'c' || key.byte() == 'C');
    }
    if (!change) break;
    caller.put("\r\n");
    Charset charset = askCharset(caller);
    changed(charset);
    shown = charsetChosenText(charset);
  }
  caller.put("\r\n");
}

}  // namespace quorvex
