// What every store reads and checks alike: an account's columns in one order, the handles it
// takes, and how long a visit id is kept.
#pragma once

#include <string_view>

#include "accounts/account_store.h"

namespace quorvex {

/// The start of every query for whole accounts; accountFrom reads its columns in this order.
inline constexpr const char* kAccountColumns =
    "SELECT handle, password_hash, charset, first_call, previous_call, calls FROM accounts ";

/// How long a visit id is kept: far longer than any record waits before it is retried.
inline constexpr UtcSeconds kVisitIdKept = 400 * 24 * 3600;

/// The account in row, read from kAccountColumns; Row reads a column by its number.
template <typename Row>
Account accountFrom(const Row& row) {
  Account account;
  account.handle = row.text(0);
  account.passwordHash = row.text(1);
  account.charset = charsetNamed(row.text(2)).value_or(Charset::Auto);
  account.firstCall = row.optionalNumber(3);
  account.previousCall = row.optionalNumber(4);
  account.calls = row.number(5);
  return account;
}

/// Throws std::invalid_argument for a handle handle.h does not allow.
void requireHandle(std::string_view handle);

/// Throws std::invalid_argument for a door's name that is empty or over kMaxDoorHandleBytes.
void requireDoorHandle(std::string_view handle);

}  // namespace quorvex
