/*
 * Keeps accounts, wrong login tries, registrations and visit counts in PostgreSQL tables, finding
 * handles by their folded form. Operations get a fresh connection from connect(), which also
 * brings the schema up to date before the first one is used. Where a PgTransaction is open,
 * returning before commit() undoes the work and frees its locks. A login try passes through
 * reserveGuess, which stores it as wrong in advance; guessSucceeded or releaseGuess takes that row
 * away, and a row left in place counts towards a hold.
 */
#include "accounts/postgres_store.h"

#include "accounts/account_rows.h"
#include "accounts/handle.h"
#include "accounts/postgres_connection.h"
#include "accounts/postgres_schema.h"

namespace quorvex {

namespace {

/// The first key of the advisory lock that makes one address's registrations take turns.
constexpr int64_t kRegistrationLockClass = 0x71767201;

/// The second key for address: FNV-1a, the same on every machine; two addresses sharing a key
/// only wait for each other.
int64_t addressLockKey(std::string_view address) {
  uint32_t hash = 2166136261u;
  // Bytes are read unsigned: a signed char above 0x7F would flip the hash's upper bits too, and
  // machines with different char types would lock different keys.
  for (unsigned char c : address) {
    hash ^= c;
    hash *= 16777619u;
  }
  // The lock takes a signed 32-bit integer, so the upper half of the hash range wraps to negative:
  // an empty address keeps 2166136261 and gives -2128831035.
  return static_cast<int32_t>(hash);
}

// An address becomes known for a handle when guessSucceeded stores the pair, and the answer picks
// which tries heldUntilFolded counts.
bool knownAddress(PgConnection& connection, const std::string& folded, std::string_view address) {
  PgResult known =
      connection.run("SELECT count(*) FROM login_addresses WHERE folded = $1 AND address = $2",
                     {PgParam::text(folded), PgParam::text(address)});
  return known.number(0, 0) > 0;
}

/// When tries for folded from address, known or not, may be made again; none: now. The
/// kLockoutFailures-th newest wrong try still in the window holds tries back until it leaves.
std::optional<UtcSeconds> heldUntilFolded(PgConnection& connection, const std::string& folded,
                                          std::string_view address, bool known, UtcSeconds now) {
  // A known address answers only for its own wrong tries, while all unknown addresses share one
  // count. Strangers therefore cannot hold back a known address, nor gain tries by changing
  // theirs. With 5 failures and a window of 900, OFFSET 4 picks the fifth newest try; made at
  // 1000, it holds until 1900, when the strict comparison drops it.
  PgResult held =
      known ? connection.run(
                  "SELECT at + $3 FROM login_guesses "
                  "WHERE folded = $1 AND address = $2 AND at > $4 - $3 "
                  "ORDER BY at DESC LIMIT 1 OFFSET $5",
                  {PgParam::text(folded), PgParam::text(address), PgParam::number(kLockoutWindow),
                   PgParam::number(now), PgParam::number(kLockoutFailures - 1)})
            : connection.run(
                  "SELECT at + $2 FROM login_guesses "
                  "WHERE folded = $1 AND at > $3 - $2 AND address NOT IN "
                  "(SELECT address FROM login_addresses WHERE folded = $1) "
                  "ORDER BY at DESC LIMIT 1 OFFSET $4",
                  {PgParam::text(folded), PgParam::number(kLockoutWindow), PgParam::number(now),
                   PgParam::number(kLockoutFailures - 1)});
  // Fewer than kLockoutFailures wrong tries in the window leave no row at that offset, hence no
  // hold.
  if (held.rows() == 0) return std::nullopt;
  return held.number(0, 0);
}

// The window excludes its old end and includes now: with a window of 3600 and now at 10000, times
// 6401 to 10000 count.
int countRegistrations(PgConnection& connection, std::string_view address, UtcSeconds now) {
  PgResult count = connection.run(
      "SELECT count(*) FROM registrations WHERE address = $1 AND at > $2 - $3 AND at <= $2",
      {PgParam::text(address), PgParam::number(now), PgParam::number(kRegistrationWindow)});
  return static_cast<int>(count.number(0, 0));
}

}  // namespace

// Only the URI's text is checked here, so a server that is down shows up at the first operation
// instead.
std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& uri, std::string& error) {
  if (std::optional<std::string> problem = postgresUriProblem(uri)) {
    error = *problem;
    return nullptr;
  }
  return std::unique_ptr<PostgresStore>(new PostgresStore(uri));
}

std::unique_ptr<PgConnection> PostgresStore::connect() {
  auto connection = std::make_unique<PgConnection>(uri_);
  if (!schemaReady_) {
    migratePostgresSchema(*connection, uri_);
    // Set only once the migration has returned: if it throws, the next connection tries again.
    schemaReady_ = true;
  }
  return connection;
}

std::optional<Account> PostgresStore::find(std::string_view handle) {
  auto connection = connect();
  PgResult row = connection->run((std::string(kAccountColumns) + "WHERE folded = $1").c_str(),
                                 {PgParam::text(foldHandle(handle))});
  if (row.rows() == 0) return std::nullopt;
  return accountFrom(row.row(0));
}

Registered PostgresStore::registerAccount(const Registration& registration) {
  requireHandle(registration.handle);
  auto connection = connect();
  PgTransaction transaction(*connection);
  // A registration without an address takes no lock, meets no limit and leaves no row in
  // registrations.
  if (registration.address) {
    // Held to the commit: the count and the insert of one address never interleave.
    connection->run("SELECT pg_advisory_xact_lock($1::integer, $2::integer)",
                    {PgParam::number(kRegistrationLockClass),
                     PgParam::number(addressLockKey(*registration.address))});
    // A limit of zero or less turns the check off, though the registration is still recorded
    // below. With a limit of 3, three rows in the window refuse the fourth.
    if (registration.perAddressLimit > 0 &&
        countRegistrations(*connection, *registration.address, registration.now) >=
            registration.perAddressLimit) {
      return Registered::AddressLimit;
    }
  }
  // The conflict clause turns a taken handle into zero changed rows instead of an error, and
  // settles a race between two machines without a lookup first.
  PgResult insert = connection->run(
      "INSERT INTO accounts (handle, folded, password_hash, charset) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (folded) DO NOTHING",
      {PgParam::text(registration.handle), PgParam::text(foldHandle(registration.handle)),
       PgParam::text(registration.passwordHash), PgParam::text(charsetName(registration.charset))});
  // Leaving before the insert below means a taken handle does not use up the address's allowance.
  if (insert.changed() == 0) return Registered::HandleTaken;
  if (registration.address) {
    // Clears expired rows of every address, not just this one. The bound complements
    // countRegistrations, so no row still counted at this time is lost.
    connection->run("DELETE FROM registrations WHERE at <= $1",
                    {PgParam::number(registration.now - kRegistrationWindow)});
    connection->run("INSERT INTO registrations (address, at) VALUES ($1, $2)",
                    {PgParam::text(*registration.address), PgParam::number(registration.now)});
  }
  transaction.commit();
  return Registered::Added;
}

std::vector<Account> PostgresStore::list() {
  auto connection = connect();
  // Byte order, whatever the database's collation: the same order as every other store.
  PgResult rows =
      connection->run((std::string(kAccountColumns) + "ORDER BY folded COLLATE \"C\"").c_str());
  std::vector<Account> accounts;
  for (int row = 0; row < rows.rows(); ++row) accounts.push_back(accountFrom(rows.row(row)));
  return accounts;
}

bool PostgresStore::remove(std::string_view handle) {
  auto connection = connect();
  PgResult erase = connection->run("DELETE FROM accounts WHERE folded = $1",
                                   {PgParam::text(foldHandle(handle))});
  return erase.changed() > 0;
}

bool PostgresStore::setPassword(std::string_view handle, const std::string& passwordHash) {
  std::string folded = foldHandle(handle);
  auto connection = connect();
  PgTransaction transaction(*connection);
  PgResult update = connection->run("UPDATE accounts SET password_hash = $1 WHERE folded = $2",
                                    {PgParam::text(passwordHash), PgParam::text(folded)});
  if (update.changed() == 0) return false;
  // In the same transaction as the new hash, so a hold earned under the old password ends exactly
  // when the new one takes effect.
  connection->run("DELETE FROM login_guesses WHERE folded = $1", {PgParam::text(folded)});
  transaction.commit();
  return true;
}

bool PostgresStore::setCharset(std::string_view handle, Charset charset) {
  auto connection = connect();
  PgResult update =
      connection->run("UPDATE accounts SET charset = $1 WHERE folded = $2",
                      {PgParam::text(charsetName(charset)), PgParam::text(foldHandle(handle))});
  return update.changed() > 0;
}

// Account visits and door visits share this table, so an id used for one kind is refused for the
// other. The claim lasts only if the caller commits.
bool PostgresStore::claimVisitId(PgConnection& connection, const std::string& id,
                                 UtcSeconds began) {
  // A second record of one id waits here for the first one's transaction, then finds it.
  PgResult claim = connection.run(
      "INSERT INTO visit_ids (id, began) VALUES ($1, $2) ON CONFLICT (id) DO NOTHING",
      {PgParam::text(id), PgParam::number(began)});
  if (claim.changed() == 0) return false;
  // Age is measured from this visit's start, not from the clock, so a visit written late removes
  // only ids older still.
  connection.run("DELETE FROM visit_ids WHERE began < $1", {PgParam::number(began - kVisitIdKept)});
  return true;
}

// Visits may arrive out of order. After one begun at 500, a late one begun at 300 gives first_call
// 300 and leaves previous_call at 500, with calls at 2.
VisitRecorded PostgresStore::recordVisit(const Visit& visit) {
  // Visits with an empty id would all share one key, and all but the first would pass for repeats.
  if (visit.id.empty()) throw std::invalid_argument("a visit needs an id");
  auto connection = connect();
  PgTransaction transaction(*connection);
  if (!claimVisitId(*connection, visit.id, visit.began)) {
    transaction.commit();
    return VisitRecorded::AlreadyCounted;
  }
  // All arithmetic in SQL: two machines ending visits of one handle at once both count.
  PgResult count = connection->run(
      "UPDATE accounts SET calls = calls + 1, "
      "first_call = least(coalesce(first_call, $2), $2), "
      "previous_call = greatest(coalesce(previous_call, $2), $2) "
      "WHERE folded = $1",
      {PgParam::text(foldHandle(visit.handle)), PgParam::number(visit.began)});
  if (count.changed() == 0) return VisitRecorded::UnknownHandle;  // rolled back: the id stays free
  // The claimed id and the raised count are committed together, so a repeat finds both or neither.
  transaction.commit();
  return VisitRecorded::Counted;
}

// The try is stored before the password is checked; otherwise many tries at once could all see the
// same low count and pass.
GuessTicket PostgresStore::reserveGuess(std::string_view handle, std::string_view address,
                                        UtcSeconds now) {
  std::string folded = foldHandle(handle);
  auto connection = connect();
  PgTransaction transaction(*connection);
  // The account's row lock makes every machine's tries at one handle take turns.
  PgResult account = connection->run("SELECT 1 FROM accounts WHERE folded = $1 FOR UPDATE",
                                     {PgParam::text(folded)});
  // An unknown handle has no row to lock and gets a default ticket, with no guess stored.
  if (account.rows() == 0) return GuessTicket{};
  connection->run("DELETE FROM login_guesses WHERE folded = $1 AND at <= $2",
                  {PgParam::text(folded), PgParam::number(now - kLockoutWindow)});
  GuessTicket ticket;
  ticket.knownAddress = knownAddress(*connection, folded, address);
  ticket.heldUntil = heldUntilFolded(*connection, folded, address, ticket.knownAddress, now);
  // A try refused during a hold is not stored, so repeated tries do not lengthen the hold.
  if (!ticket.heldUntil) {
    PgResult reserve = connection->run(
        "INSERT INTO login_guesses (folded, address, at) VALUES ($1, $2, $3) RETURNING id",
        {PgParam::text(folded), PgParam::text(address), PgParam::number(now)});
    // The row's id lets the ticket remove exactly this try, even among others of the same second.
    ticket.id = reserve.number(0, 0);
    ticket.granted = true;
  }
  transaction.commit();
  return ticket;
}

void PostgresStore::guessSucceeded(const GuessTicket& ticket, std::string_view handle,
                                   std::string_view address, UtcSeconds now) {
  auto connection = connect();
  PgTransaction transaction(*connection);
  // Only this try is removed; earlier wrong ones stay until they expire, or setPassword or unlock
  // clears them.
  connection->run("DELETE FROM login_guesses WHERE id = $1", {PgParam::number(ticket.id)});
  // Selecting from accounts stores nothing if the handle was removed meanwhile. A repeated login
  // only refreshes last_login.
  connection->run(
      "INSERT INTO login_addresses (folded, address, last_login) "
      "SELECT folded, $2, $3 FROM accounts WHERE folded = $1 "
      "ON CONFLICT (folded, address) DO UPDATE SET last_login = excluded.last_login",
      {PgParam::text(foldHandle(handle)), PgParam::text(address), PgParam::number(now)});
  transaction.commit();
}

// Withdraws the try without making its address known, so it counts neither as wrong nor as a
// login.
void PostgresStore::releaseGuess(const GuessTicket& ticket) {
  auto connection = connect();
  connection->run("DELETE FROM login_guesses WHERE id = $1", {PgParam::number(ticket.id)});
}

// Only reads: it takes no lock and reserves nothing, so another machine's try may change the
// answer at once. Permission to try comes from reserveGuess.
LockOut PostgresStore::lockOut(std::string_view handle, std::string_view address, UtcSeconds now) {
  std::string folded = foldHandle(handle);
  auto connection = connect();
  LockOut lockOut;
  lockOut.knownAddress = knownAddress(*connection, folded, address);
  lockOut.until = heldUntilFolded(*connection, folded, address, lockOut.knownAddress, now);
  return lockOut;
}

bool PostgresStore::unlock(std::string_view handle) {
  std::string folded = foldHandle(handle);
  auto connection = connect();
  PgTransaction transaction(*connection);
  // Looked up first because a delete of zero rows could not tell an unknown handle from an account
  // without wrong tries.
  PgResult account =
      connection->run("SELECT 1 FROM accounts WHERE folded = $1", {PgParam::text(folded)});
  if (account.rows() == 0) return false;
  connection->run("DELETE FROM login_guesses WHERE folded = $1", {PgParam::text(folded)});
  transaction.commit();
  return true;
}

int PostgresStore::registrationsFrom(std::string_view address, UtcSeconds now) {
  auto connection = connect();
  return countRegistrations(*connection, address, now);
}

std::optional<DoorCaller> PostgresStore::findDoorCaller(std::string_view board,
                                                        std::string_view handle) {
  auto connection = connect();
  // Bound as bytes, as recordDoorVisit stores them, so board and handle need not be valid text in
  // the database's encoding.
  PgResult row = connection->run(
      "SELECT first_call, previous_call, calls FROM door_callers "
      "WHERE board = $1 AND folded = $2",
      {PgParam::bytes(board), PgParam::bytes(foldHandle(handle))});
  if (row.rows() == 0) return std::nullopt;
  return DoorCaller{row.number(0, 0), row.number(0, 1), row.number(0, 2)};
}

bool PostgresStore::recordDoorVisit(const DoorVisit& visit) {
  requireDoorHandle(visit.handle);
  if (visit.id.empty()) throw std::invalid_argument("a visit needs an id");
  auto connection = connect();
  PgTransaction transaction(*connection);
  if (!claimVisitId(*connection, visit.id, visit.began)) {
    transaction.commit();
    return false;
  }
  // The first visit creates the row, so no handle is unknown here. Later ones widen the times:
  // with 500 and 900 stored, a visit begun at 700 changes neither but still raises calls. The
  // handle takes the spelling written last.
  connection->run(
      "INSERT INTO door_callers (board, folded, handle, first_call, previous_call, calls) "
      "VALUES ($1, $2, $3, $4, $4, 1) ON CONFLICT (board, folded) DO UPDATE SET "
      "calls = door_callers.calls + 1, handle = excluded.handle, "
      "first_call = least(door_callers.first_call, excluded.first_call), "
      "previous_call = greatest(door_callers.previous_call, excluded.previous_call)",
      {PgParam::bytes(visit.board), PgParam::bytes(foldHandle(visit.handle)),
       PgParam::bytes(visit.handle), PgParam::number(visit.began)});
  transaction.commit();
  return true;
}

}  // namespace quorvex
