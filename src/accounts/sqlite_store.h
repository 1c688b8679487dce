// The account store in one SQLite file, for a board on one machine: every node is its own
// process with its own connection, so the file is shared through SQLite's locks (WAL mode,
// a busy timeout, each write in one BEGIN IMMEDIATE transaction).
#pragma once

#include <memory>
#include <string>

#include "accounts/account_store.h"
#include "accounts/sqlite_statement.h"

namespace quorvex {

class SqliteStore : public AccountStore {
 public:
  /// Opens path, creating it (mode 0600) with the current schema when missing and migrating an
  /// older schema; nothing, with error set, when the file cannot be used (a newer schema
  /// version, not a database, unreadable), which is then left as it was.
  static std::unique_ptr<SqliteStore> open(const std::string& path, std::string& error);

  std::optional<Account> find(std::string_view handle) override;
  Registered registerAccount(const Registration& registration) override;
  std::vector<Account> list() override;
  bool remove(std::string_view handle) override;
  bool setPassword(std::string_view handle, const std::string& passwordHash) override;
  bool setCharset(std::string_view handle, Charset charset) override;
  VisitRecorded recordVisit(const Visit& visit) override;
  GuessTicket reserveGuess(std::string_view handle, std::string_view address,
                           UtcSeconds now) override;
  void guessSucceeded(const GuessTicket& ticket, std::string_view handle, std::string_view address,
                      UtcSeconds now) override;
  void releaseGuess(const GuessTicket& ticket) override;
  LockOut lockOut(std::string_view handle, std::string_view address, UtcSeconds now) override;
  bool unlock(std::string_view handle) override;
  int registrationsFrom(std::string_view address, UtcSeconds now) override;
  std::optional<DoorCaller> findDoorCaller(std::string_view board,
                                           std::string_view handle) override;
  bool recordDoorVisit(const DoorVisit& visit) override;

 private:
  SqliteStore() = default;
  /// Counts visit in one transaction; recordVisit gives it the long wait for the file.
  VisitRecorded countVisit(const Visit& visit);
  /// Counts a door visit in one transaction, as countVisit does.
  bool countDoorVisit(const DoorVisit& visit);
  /// Records id unless it was recorded before, in the caller's transaction.
  bool claimVisitId(const std::string& id, UtcSeconds began);
  /// True when the handle folded has logged in from address before.
  bool knownAddress(const std::string& folded, std::string_view address);
  /// When tries for folded from address, known or not, may be made again; none: now.
  std::optional<UtcSeconds> heldUntilFolded(const std::string& folded, std::string_view address,
                                            bool known, UtcSeconds now);

  SqliteConnection connection_;
};

}  // namespace quorvex
