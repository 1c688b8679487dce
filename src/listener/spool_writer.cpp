// The spool of visits recorded while the database was down, written to it by a child of its
// own: at start, then every 30 seconds while it holds any.
#include <unistd.h>

#include <memory>
#include <string>

#include "accounts/spooled_store.h"
#include "listener/listener_state.h"
#include "visit/board_counters.h"

namespace quorvex {
namespace {

/// How often the spool is written to the database while it holds visits.
constexpr auto kSpoolFlushEvery = std::chrono::seconds(30);

}  // namespace

void Listener::flushSpoolWhenDue() {
  if (spoolWriter_ > 0 || Clock::now() < nextSpoolFlush_) return;
  nextSpoolFlush_ = Clock::now() + kSpoolFlushEvery;
  // After the pass at start, only while visits wait in the spool.
  if (spoolChecked_ && counters_ != nullptr && counters_->spoolLength <= 0) return;
  spoolChecked_ = true;
  pid_t pid = fork();
  if (pid == 0) writeSpool();
  spoolWriter_ = pid;
}

void Listener::writeSpool() {
  closeAllBut({fileno(log_.file)});
  std::string error;
  std::unique_ptr<AccountStore> store =
      openAccountStore(*settings_.usersFile, settings_.spoolFile, error);
  if (!store) _exit(1);
  SpoolFlush flushed = flushSpoolIfAny(*store);
  if (counters_ != nullptr) counters_->spoolLength = flushed.pending;
  if (flushed.written > 0 || flushed.error) {
    LogText text = "spool: " + boardText(static_cast<long long>(flushed.written)) +
                   " visits written, " + boardText(static_cast<long long>(flushed.pending)) +
                   " waiting";
    if (flushed.error) text += " (" + boardText(*flushed.error) + ")";
    log_.line(text);
  }
  _exit(0);
}

}  // namespace quorvex
