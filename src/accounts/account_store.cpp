#include "accounts/account_store.h"

#include <sodium.h>

#include "accounts/sqlite_store.h"

namespace quorvex {

const char* charsetName(Charset charset) {
  switch (charset) {
    case Charset::Cp437:
      return "cp437";
    case Charset::Utf8:
      return "utf8";
    case Charset::Auto:
      break;
  }
  return "auto";
}

std::optional<Charset> charsetNamed(std::string_view name) {
  for (Charset charset : {Charset::Auto, Charset::Cp437, Charset::Utf8}) {
    if (name == charsetName(charset)) return charset;
  }
  return std::nullopt;
}

std::string newVisitId() {
  if (sodium_init() < 0) throw StoreError("no source of random numbers");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::unique_ptr<AccountStore> openAccountStore(const std::string& users, std::string& error) {
  if (users.empty()) {
    error = "--users needs a file name";
    return nullptr;
  }
  return SqliteStore::open(users, error);
}

}  // namespace quorvex
