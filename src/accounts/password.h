// Passwords, kept only as libsodium's crypto_pwhash_str strings (Argon2id, interactive limits).
// A password is never logged, shown or stored in clear; each hash or check runs in a slot of
// the hash limiter, since one takes 64 MiB.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "accounts/hash_limiter.h"

namespace quorvex {

inline constexpr size_t kMaxPasswordBytes = 128;
inline constexpr size_t kMinPasswordLength = 6;

/// Why password cannot be chosen as a new one, or nothing when it can.
std::optional<std::string> newPasswordProblem(std::string_view password);

/// The stored form of password; nothing when no hash slot came free before deadline.
/// Throws std::runtime_error when the machine cannot hash (out of memory).
std::optional<std::string> hashPassword(std::string_view password, HashLimiter& limiter,
                                        Deadline deadline);

enum class PasswordCheck { Match, Mismatch, Timeout };

/// Whether password is the one hash was made from; Timeout when no slot came before deadline.
PasswordCheck verifyPassword(const std::string& hash, std::string_view password,
                             HashLimiter& limiter, Deadline deadline);

/// A hash of a password nobody is asked for, made as every stored one is: what a password
/// tried for a handle that has none is checked against, so that try costs what a wrong
/// password costs. Written in the program, so no process pays for making it.
const std::string& standInHash();

/// Checks password against the stand-in, in a hash slot as every check is: the cost of a
/// wrong password, never a match; Timeout when no slot came before deadline.
PasswordCheck verifyAgainstStandIn(std::string_view password, HashLimiter& limiter,
                                   Deadline deadline);

}  // namespace quorvex
