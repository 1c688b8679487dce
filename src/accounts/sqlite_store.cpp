/*
 * Keeps accounts, visit counts, registrations and password tries in SQLite tables, looking handles
 * up by their folded form. Each changing operation opens a WriteTransaction first and then reads
 * what its decision depends on, so no other process can write between the check and the change.
 * Leaving early without commit undoes the work, which several methods use as their refusal path. A
 * login goes through reserveGuess before the password is checked and then guessSucceeded or
 * releaseGuess; a reservation that gets neither stays and counts as a wrong try. Visits pass
 * through claimVisitId, so handing in the same visit again does not count it twice.
 */
#include "accounts/sqlite_store.h"

#include "accounts/account_rows.h"
#include "accounts/handle.h"
#include "accounts/sqlite_schema.h"

namespace quorvex {

namespace {

/// Settles the file's journal mode and schema.
void prepareFile(SqliteConnection& connection) {
  // Look at the version before anything writes: a newer file must stay byte for byte as it is,
  // and switching the journal mode would already change its header.
  requireKnownSqliteSchema(connection);
  {
    SqliteStatement journal(connection, "PRAGMA journal_mode = WAL");
    if (!journal.step() || journal.text(0) != "wal") connection.fail("cannot use WAL mode");
  }
  connection.execute("PRAGMA foreign_keys = ON");
  // A commit is on disk before it is reported: a visit counted is never lost by a crash.
  connection.execute("PRAGMA synchronous = FULL");
  migrateSqliteSchema(connection);
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string& error) {
  if (std::optional<std::string> problem = createPrivately(path, "user base")) {
    error = *problem;
    return nullptr;
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore);
  try {
    store->connection_.open(path, prepareFile);
  } catch (const StoreError& failure) {
    error = failure.what();
    return nullptr;
  }
  return store;
}

std::optional<Account> SqliteStore::find(std::string_view handle) {
  SqliteStatement row(connection_, (std::string(kAccountColumns) + "WHERE folded = ?1").c_str());
  row.bind(1, foldHandle(handle));
  if (!row.step()) return std::nullopt;
  return accountFrom(row);
}

// The address limit is counted under the write lock, so two nodes cannot both take the last place;
// a limit of 0 or less turns the check off. The registration is noted only after the insert went
// through, so a taken handle does not use up the address's allowance.
Registered SqliteStore::registerAccount(const Registration& registration) {
  requireHandle(registration.handle);
  WriteTransaction transaction(connection_);
  if (registration.address && registration.perAddressLimit > 0 &&
      registrationsFrom(*registration.address, registration.now) >= registration.perAddressLimit) {
    return Registered::AddressLimit;
  }
  SqliteStatement insert(connection_,
                         "INSERT INTO accounts (handle, folded, password_hash, charset) "
                         "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (folded) DO NOTHING");
  insert.bind(1, registration.handle)
      .bind(2, foldHandle(registration.handle))
      .bind(3, registration.passwordHash)
      .bind(4, charsetName(registration.charset));
  if (insert.run() == 0) return Registered::HandleTaken;
  if (registration.address) {
    // The border matches registrationsFrom, which counts at > now - window: what is deleted here,
    // for every address, no longer counts.
    SqliteStatement prune(connection_, "DELETE FROM registrations WHERE at <= ?1");
    prune.bind(1, registration.now - kRegistrationWindow).run();
    SqliteStatement note(connection_, "INSERT INTO registrations (address, at) VALUES (?1, ?2)");
    note.bind(1, *registration.address).bind(2, registration.now).run();
  }
  transaction.commit();
  return Registered::Added;
}

std::vector<Account> SqliteStore::list() {
  SqliteStatement rows(connection_, (std::string(kAccountColumns) + "ORDER BY folded").c_str());
  std::vector<Account> accounts;
  while (rows.step()) accounts.push_back(accountFrom(rows));
  return accounts;
}

bool SqliteStore::remove(std::string_view handle) {
  WriteTransaction transaction(connection_);
  SqliteStatement erase(connection_, "DELETE FROM accounts WHERE folded = ?1");
  bool removed = erase.bind(1, foldHandle(handle)).run() > 0;
  transaction.commit();
  return removed;
}

bool SqliteStore::setPassword(std::string_view handle, const std::string& passwordHash) {
  std::string folded = foldHandle(handle);
  WriteTransaction transaction(connection_);
  SqliteStatement update(connection_, "UPDATE accounts SET password_hash = ?1 WHERE folded = ?2");
  // An unknown handle rolls back. Otherwise the new hash and the cleared tries commit together, so
  // a lockout ends exactly when the new password takes effect.
  if (update.bind(1, passwordHash).bind(2, folded).run() == 0) return false;
  SqliteStatement clear(connection_, "DELETE FROM login_guesses WHERE folded = ?1");
  clear.bind(1, folded).run();
  transaction.commit();
  return true;
}

bool SqliteStore::setCharset(std::string_view handle, Charset charset) {
  WriteTransaction transaction(connection_);
  SqliteStatement update(connection_, "UPDATE accounts SET charset = ?1 WHERE folded = ?2");
  bool changed = update.bind(1, charsetName(charset)).bind(2, foldHandle(handle)).run() > 0;
  transaction.commit();
  return changed;
}

// Must run inside the caller's transaction, so that the id is given back if the visit is not
// counted after all. Old ids are pruned relative to this visit's start, not the clock, and a
// repeat is recognized only while its id is still kept.
bool SqliteStore::claimVisitId(const std::string& id, UtcSeconds began) {
  if (id.empty()) throw std::invalid_argument("a visit needs an id");
  SqliteStatement claim(connection_,
                        "INSERT INTO visit_ids (id, began) VALUES (?1, ?2) "
                        "ON CONFLICT (id) DO NOTHING");
  if (claim.bind(1, id).bind(2, began).run() == 0) return false;
  SqliteStatement prune(connection_, "DELETE FROM visit_ids WHERE began < ?1");
  prune.bind(1, began - kVisitIdKept).run();
  return true;
}

VisitRecorded SqliteStore::recordVisit(const Visit& visit) {
  VisitRecorded recorded = VisitRecorded::Counted;
  // Every attempt that finds the file busy is rolled back whole, id included, so the next one
  // starts afresh and the visit is counted once.
  connection_.runWaitingUpTo(kSqliteVisitWait, [&] { recorded = countVisit(visit); });
  return recorded;
}

// Visits may arrive out of order, so the dates are merged, not overwritten. With first_call 1000
// and previous_call 5000, a visit begun at 3000 adds one call and leaves both dates; one begun at
// 6000 moves only previous_call. On an account without calls both are NULL, and coalesce is needed
// because SQLite's min and max of several values give NULL if one of them is.
VisitRecorded SqliteStore::countVisit(const Visit& visit) {
  WriteTransaction transaction(connection_);
  if (!claimVisitId(visit.id, visit.began)) {
    transaction.commit();
    return VisitRecorded::AlreadyCounted;
  }
  // All arithmetic in SQL: two nodes ending visits of one handle at once both count.
  SqliteStatement count(connection_,
                        "UPDATE accounts SET calls = calls + 1, "
                        "first_call = min(coalesce(first_call, ?2), ?2), "
                        "previous_call = max(coalesce(previous_call, ?2), ?2) "
                        "WHERE folded = ?1");
  if (count.bind(1, foldHandle(visit.handle)).bind(2, visit.began).run() == 0) {
    return VisitRecorded::UnknownHandle;  // rolled back: the id stays free
  }
  transaction.commit();
  return VisitRecorded::Counted;
}

bool SqliteStore::knownAddress(const std::string& folded, std::string_view address) {
  SqliteStatement known(connection_,
                        "SELECT count(*) FROM login_addresses WHERE folded = ?1 AND address = ?2");
  known.bind(1, folded).bind(2, address);
  return known.step() && known.number(0) > 0;
}

// From a known address only that address's own tries count; from others, the tries of all unknown
// addresses are pooled, so strangers cannot hold back a caller at a known address. Suppose the
// limit were 5 and the window 900: with tries at 100, 200, 300, 400 and 500, OFFSET 4 picks 100
// and the answer is 1000. At 1000 that try has left the window, only four remain, and nothing is
// held.
std::optional<UtcSeconds> SqliteStore::heldUntilFolded(const std::string& folded,
                                                       std::string_view address, bool known,
                                                       UtcSeconds now) {
  // The kLockoutFailures-th newest wrong try still in the window holds tries back until it
  // leaves the window.
  SqliteStatement held(connection_, known
                                        ? "SELECT at + ?4 FROM login_guesses "
                                          "WHERE folded = ?1 AND address = ?2 AND at > ?3 - ?4 "
                                          "ORDER BY at DESC LIMIT 1 OFFSET ?5"
                                        : "SELECT at + ?4 FROM login_guesses "
                                          "WHERE folded = ?1 AND at > ?3 - ?4 AND address NOT IN "
                                          "(SELECT address FROM login_addresses WHERE folded = ?1) "
                                          "ORDER BY at DESC LIMIT 1 OFFSET ?5");
  // The second query does not use ?2, but its ?5 makes five parameters, so the same binds fit
  // both.
  held.bind(1, folded)
      .bind(2, address)
      .bind(3, now)
      .bind(4, kLockoutWindow)
      .bind(5, static_cast<int64_t>(kLockoutFailures - 1));
  if (!held.step()) return std::nullopt;
  return held.number(0);
}

// The try is written down before the password is checked, so tries running in parallel on several
// nodes count against each other at once. An unknown handle gets a default ticket and leaves no
// row; a held one gets heldUntil and no reservation.
GuessTicket SqliteStore::reserveGuess(std::string_view handle, std::string_view address,
                                      UtcSeconds now) {
  std::string folded = foldHandle(handle);
  WriteTransaction transaction(connection_);
  {
    SqliteStatement account(connection_, "SELECT 1 FROM accounts WHERE folded = ?1");
    if (!account.bind(1, folded).step()) return GuessTicket{};
  }
  SqliteStatement prune(connection_, "DELETE FROM login_guesses WHERE folded = ?1 AND at <= ?2");
  prune.bind(1, folded).bind(2, now - kLockoutWindow).run();
  GuessTicket ticket;
  ticket.knownAddress = knownAddress(folded, address);
  ticket.heldUntil = heldUntilFolded(folded, address, ticket.knownAddress, now);
  if (!ticket.heldUntil) {
    SqliteStatement reserve(connection_,
                            "INSERT INTO login_guesses (folded, address, at) "
                            "VALUES (?1, ?2, ?3) RETURNING id");
    reserve.bind(1, folded).bind(2, address).bind(3, now);
    // One step does the whole insert and yields the id. The enclosing block then finalizes the
    // statement before COMMIT, which SQLite refuses while a writing statement is in progress.
    if (!reserve.step()) connection_.fail("cannot reserve a password try");
    ticket.id = reserve.number(0);
    ticket.granted = true;
  }
  transaction.commit();
  return ticket;
}

// Only this ticket's reservation goes; earlier wrong tries stay until they age out or are cleared.
// Selecting from accounts means that an account removed in the meantime gets no address row. The
// SELECT's WHERE is also needed by the parser, which could otherwise take ON CONFLICT for a join
// condition.
void SqliteStore::guessSucceeded(const GuessTicket& ticket, std::string_view handle,
                                 std::string_view address, UtcSeconds now) {
  WriteTransaction transaction(connection_);
  SqliteStatement forget(connection_, "DELETE FROM login_guesses WHERE id = ?1");
  forget.bind(1, ticket.id).run();
  SqliteStatement known(connection_,
                        "INSERT INTO login_addresses (folded, address, last_login) "
                        "SELECT folded, ?2, ?3 FROM accounts WHERE folded = ?1 "
                        "ON CONFLICT (folded, address) DO UPDATE SET last_login = ?3");
  known.bind(1, foldHandle(handle)).bind(2, address).bind(3, now).run();
  transaction.commit();
}

void SqliteStore::releaseGuess(const GuessTicket& ticket) {
  WriteTransaction transaction(connection_);
  SqliteStatement forget(connection_, "DELETE FROM login_guesses WHERE id = ?1");
  forget.bind(1, ticket.id).run();
  transaction.commit();
}

// Only reads and reserves nothing, so the answer may be out of date by the next try; reserveGuess
// decides again under the write lock.
LockOut SqliteStore::lockOut(std::string_view handle, std::string_view address, UtcSeconds now) {
  std::string folded = foldHandle(handle);
  LockOut lockOut;
  lockOut.knownAddress = knownAddress(folded, address);
  lockOut.until = heldUntilFolded(folded, address, lockOut.knownAddress, now);
  return lockOut;
}

bool SqliteStore::unlock(std::string_view handle) {
  std::string folded = foldHandle(handle);
  WriteTransaction transaction(connection_);
  SqliteStatement account(connection_, "SELECT 1 FROM accounts WHERE folded = ?1");
  if (!account.bind(1, folded).step()) return false;
  SqliteStatement clear(connection_, "DELETE FROM login_guesses WHERE folded = ?1");
  clear.bind(1, folded).run();
  transaction.commit();
  return true;
}

// The window is open at its old end and closed at now: if it were 3600, then at 10000 a
// registration at 6400 is out and one at 6401 is in. Later dates are ignored.
int SqliteStore::registrationsFrom(std::string_view address, UtcSeconds now) {
  SqliteStatement count(connection_,
                        "SELECT count(*) FROM registrations "
                        "WHERE address = ?1 AND at > ?2 - ?3 AND at <= ?2");
  count.bind(1, address).bind(2, now).bind(3, kRegistrationWindow);
  return count.step() ? static_cast<int>(count.number(0)) : 0;
}

std::optional<DoorCaller> SqliteStore::findDoorCaller(std::string_view board,
                                                      std::string_view handle) {
  SqliteStatement row(connection_,
                      "SELECT first_call, previous_call, calls FROM door_callers "
                      "WHERE board = ?1 AND folded = ?2");
  row.bind(1, board).bind(2, foldHandle(handle));
  if (!row.step()) return std::nullopt;
  return DoorCaller{row.number(0), row.number(1), row.number(2)};
}

bool SqliteStore::recordDoorVisit(const DoorVisit& visit) {
  requireDoorHandle(visit.handle);
  bool counted = false;
  connection_.runWaitingUpTo(kSqliteVisitWait, [&] { counted = countDoorVisit(visit); });
  return counted;
}

// Shares the visit id table with countVisit, so an id used for either kind blocks the other. A
// first visit creates the row, hence there is no unknown-handle result; later ones also take over
// the handle's latest spelling.
bool SqliteStore::countDoorVisit(const DoorVisit& visit) {
  WriteTransaction transaction(connection_);
  if (!claimVisitId(visit.id, visit.began)) {
    transaction.commit();
    return false;
  }
  SqliteStatement count(connection_,
                        "INSERT INTO door_callers "
                        "(board, folded, handle, first_call, previous_call, calls) "
                        "VALUES (?1, ?2, ?3, ?4, ?4, 1) ON CONFLICT (board, folded) DO UPDATE SET "
                        "calls = calls + 1, handle = excluded.handle, "
                        "first_call = min(first_call, excluded.first_call), "
                        "previous_call = max(previous_call, excluded.previous_call)");
  count.bind(1, visit.board)
      .bind(2, foldHandle(visit.handle))
      .bind(3, visit.handle)
      .bind(4, visit.began)
      .run();
  transaction.commit();
  return true;
}

}  // namespace quorvex
