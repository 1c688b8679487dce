// A database server's store with a spool in front of its visit records: a visit that ends
// while the server is down is kept on the machine and written once the server is back, so no
// visit is lost and, by its id, none is counted twice.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "accounts/account_store.h"
#include "accounts/visit_spool.h"

namespace quorvex {

/// What one pass over the spool did.
struct SpoolFlush {
  int64_t written = 0;               // records the database now has (or had already)
  int64_t pending = 0;               // records still in the spool
  std::optional<std::string> error;  // why the pass stopped early
};

class SpooledStore : public AccountStore {
 public:
  /// Keeps everything in database, visits in spool while database is down.
  SpooledStore(std::unique_ptr<AccountStore> database, std::unique_ptr<VisitSpool> spool)
      : database_(std::move(database)), spool_(std::move(spool)) {}

  std::optional<Account> find(std::string_view handle) override;
  Registered registerAccount(const Registration& registration) override;
  std::vector<Account> list() override;
  bool remove(std::string_view handle) override;
  bool setPassword(std::string_view handle, const std::string& passwordHash) override;
  bool setCharset(std::string_view handle, Charset charset) override;
  /// Counts the visit in the database or, when that fails, keeps it in the spool (Spooled);
  /// throws StoreError only when both fail.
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
  /// As recordVisit: true when counted or spooled.
  bool recordDoorVisit(const DoorVisit& visit) override;

  /// Writes every pending record to the database, oldest first, each removed from the spool
  /// only after the database committed it; stops at the first failure (the database down).
  SpoolFlush flushSpool();
  /// How many records wait in the spool.
  int64_t spoolLength() { return spool_->length(); }

 private:
  std::unique_ptr<AccountStore> database_;
  std::unique_ptr<VisitSpool> spool_;
};

/// Flushes store's spool when it has one with anything in it; what is still pending after
/// (0 for a store without a spool). Never throws for the database being down.
SpoolFlush flushSpoolIfAny(AccountStore& store);

}  // namespace quorvex
