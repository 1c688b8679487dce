// One password try for a handle from an address, under the lock-out: shared by every way in
// that takes a handle and its password (the board's own login, a secure shell's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_store.h"
#include "accounts/hash_limiter.h"

namespace quorvex {

enum class PasswordVerdict {
  Accepted,
  Wrong,
  HeldBack,       // too many wrong tries: the password was not checked
  Timeout,        // no hash slot came free in time: the password was not checked
  UnknownHandle,  // no such account (or it was removed meanwhile)
};

struct PasswordAttempt {
  PasswordVerdict verdict = PasswordVerdict::UnknownHandle;
  Account account;                      // the handle's account as it was before this try
  std::optional<UtcSeconds> heldUntil;  // HeldBack: when a try may be made again
  bool knownAddress = false;            // the handle has logged in from this address before
};

/// Tries password for handle from address: the try is reserved in store before the hash is
/// checked (waiting for a hash slot until deadline), so parallel connections never get more
/// tries than the lock-out allows. Every try costs one check of a hash, whatever the handle:
/// an unknown or held-back one is checked against the stand-in. A StoreError goes through.
PasswordAttempt tryPassword(AccountStore& store, HashLimiter& hashes, std::string_view handle,
                            std::string_view password, const std::string& address,
                            Deadline deadline);

/// What a caller held back until until, at now, is told: for how long, and why.
std::string heldBackText(UtcSeconds until, bool knownAddress, UtcSeconds now);

}  // namespace quorvex
