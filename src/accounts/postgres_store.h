// The account store in a PostgreSQL database, for a board on several machines: every rule the
// SQLite store keeps holds here across machines, each operation in one short connection of its
// own, so no node holds one of the server's few slots for the length of a visit.
#pragma once

#include <memory>
#include <string>

#include "accounts/account_store.h"

namespace quorvex {

class PgConnection;

class PostgresStore : public AccountStore {
 public:
  /// A store for uri, connected to only when used (the schema is made or migrated then);
  /// nothing, with error set, for a URI that cannot be one (malformed, holding a password).
  static std::unique_ptr<PostgresStore> open(const std::string& uri, std::string& error);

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
  explicit PostgresStore(std::string uri) : uri_(std::move(uri)) {}
  /// A fresh connection, the schema made sure of on the first one.
  std::unique_ptr<PgConnection> connect();
  /// Records id unless it was recorded before, in the caller's transaction.
  bool claimVisitId(PgConnection& connection, const std::string& id, UtcSeconds began);

  std::string uri_;
  bool schemaReady_ = false;
};

}  // namespace quorvex
