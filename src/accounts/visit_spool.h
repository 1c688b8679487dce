// Visits a board could not record while its database server was down, kept in a small SQLite
// file on the machine until the server is back: one row per visit, written by whichever node
// ended the visit, removed only once the server has committed it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_store.h"
#include "accounts/sqlite_statement.h"

namespace quorvex {

/// One pending record: a caller's visit, or a door's when board is set.
struct SpooledVisit {
  std::string id;
  std::optional<std::string> board;
  std::string handle;
  UtcSeconds began = 0;
};

class VisitSpool {
 public:
  /// Opens path, creating it (mode 0600, WAL) when missing; nothing, with error set, when the
  /// file cannot be used.
  static std::unique_ptr<VisitSpool> open(const std::string& path, std::string& error);

  /// Keeps visit until removed; a visit kept already stays one row. Throws StoreError.
  void add(const SpooledVisit& visit);
  /// Every pending record, oldest first.
  std::vector<SpooledVisit> pending();
  /// Forgets the record with id, once the database has it.
  void remove(const std::string& id);
  /// How many records are pending.
  int64_t length();

 private:
  VisitSpool() = default;

  SqliteConnection connection_;
};

}  // namespace quorvex
