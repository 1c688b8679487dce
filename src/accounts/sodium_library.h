// libsodium opened at run time, the first time a password is hashed or checked or a visit
// gets its id, rather than linked: a run without accounts does not map it.
#pragma once

#include <sodium.h>

#include <memory>
#include <string>

#include "runtime/runtime_library.h"

namespace quorvex {

/// The library file the accounts open.
inline constexpr const char* kSodiumFile = "libsodium.so.23";

// Every libsodium function the accounts call; the header's declarations give each one's type.
#define QUORVEX_SODIUM_FUNCTIONS(X) \
  X(sodium_init)                    \
  X(crypto_pwhash_str) X(crypto_pwhash_str_verify) X(randombytes_buf) X(sodium_bin2hex)

/// The functions above, found in the library opened at run time and started.
struct Sodium {
  QUORVEX_SODIUM_FUNCTIONS(QUORVEX_RUNTIME_MEMBER)
  QUORVEX_RUNTIME_FIND_EACH(QUORVEX_SODIUM_FUNCTIONS)
};

/// Opens the library file and finds every function; nullptr and why, naming the package,
/// when the library is missing or lacks one.
std::unique_ptr<Sodium> openSodium(const char* file, std::string& problem);

/// libsodium, opened and started once on first use and kept; throws StoreError naming the
/// package without it.
const Sodium& sodium();

}  // namespace quorvex
