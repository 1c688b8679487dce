#include "accounts/password.h"

#include <stdexcept>

#include "accounts/sodium_library.h"

namespace quorvex {

std::optional<std::string> newPasswordProblem(std::string_view password) {
  if (password.size() < kMinPasswordLength) return "A password needs at least 6 characters.";
  if (password.size() > kMaxPasswordBytes) return "A password has at most 128 characters.";
  return std::nullopt;
}

std::optional<std::string> hashPassword(std::string_view password, HashLimiter& limiter,
                                        Deadline deadline) {
  // An overlong password here is a programming error, since newPasswordProblem turns it away
  // first; verifyPassword merely answers Mismatch.
  if (password.size() > kMaxPasswordBytes) throw std::invalid_argument("password too long");
  const Sodium& library = sodium();
  // Kept in a named variable so the lock lasts until the function returns, covering the whole
  // hash.
  std::optional<HashLimiter::Slot> slot = limiter.acquire(deadline);
  if (!slot) return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  if (library.crypto_pwhash_str(hash, password.data(), password.size(),
                                crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("not enough memory to hash a password");
  }
  return std::string(hash);
}

PasswordCheck verifyPassword(const std::string& hash, std::string_view password,
                             HashLimiter& limiter, Deadline deadline) {
  // No stored password is this long, and hashing one would only cost the board time.
  if (password.size() > kMaxPasswordBytes) return PasswordCheck::Mismatch;
  const Sodium& library = sodium();
  std::optional<HashLimiter::Slot> slot = limiter.acquire(deadline);
  if (!slot) return PasswordCheck::Timeout;
  // The stored string carries its own salt and cost settings, so hashes made with other limits
  // still verify.
  return library.crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0
             ? PasswordCheck::Match
             : PasswordCheck::Mismatch;
}

const std::string& standInHash() {
  // A hash of "no caller's password" with the parameters every stored hash has, made once
  // and written here: each node is a fresh image of the program, and one it had to make
  // would cost its first unknown handle a hash more than a known one. Its password need
  // not be secret: a check against it is never taken as a match.
  static const std::string made =
      "$argon2id$v=19$m=65536,t=2,p=1$+t+pgMpMiP1FaE2UuV6sAg$"
      "WSy8ejvUAz5iQp4XcS2DMzEB9Iv4PzXNd8P6+O+Fjys";
  return made;
}

PasswordCheck verifyAgainstStandIn(std::string_view password, HashLimiter& limiter,
                                   Deadline deadline) {
  if (password.size() > kMaxPasswordBytes) return PasswordCheck::Mismatch;  // as verifyPassword
  const Sodium& library = sodium();
  std::optional<HashLimiter::Slot> slot = limiter.acquire(deadline);
  if (!slot) return PasswordCheck::Timeout;
  [[maybe_unused]] int ignored =
      library.crypto_pwhash_str_verify(standInHash().c_str(), password.data(), password.size());
  return PasswordCheck::Mismatch;
}

}  // namespace quorvex
