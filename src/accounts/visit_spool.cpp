/*
 * Stores visits as rows in a local SQLite file until they are removed by id. Opening settles the
 * journal mode and schema through the same connection class as the account store, including its
 * waiting and retrying. After that, add writes a row, pending reads the rows back, and remove
 * deletes one, with each write in its own transaction.
 */
#include "accounts/visit_spool.h"

namespace quorvex {

namespace {

constexpr int kSpoolVersion = 1;

// kind 0: a caller's visit (board empty); kind 1: a door's visit to board.
constexpr const char* kSpoolSchema = R"sql(
CREATE TABLE pending (
  id TEXT PRIMARY KEY,
  kind INTEGER NOT NULL CHECK (kind IN (0, 1)),
  board BLOB NOT NULL,
  handle BLOB NOT NULL,
  began INTEGER NOT NULL
);
PRAGMA user_version = 1;
)sql";

int spoolVersion(SqliteConnection& connection) {
  SqliteStatement version(connection, "PRAGMA user_version");
  return version.step() ? static_cast<int>(version.number(0)) : 0;
}

/// Journal mode and schema; a new file's schema is made by whichever process gets there first.
void prepareSpool(SqliteConnection& connection) {
  // Checked before the journal mode is touched, because switching it would already write to a file
  // this program does not understand.
  if (spoolVersion(connection) > kSpoolVersion) {
    connection.fail("written by a newer release (spool version " +
                    std::to_string(spoolVersion(connection)) + ")");
  }
  {
    SqliteStatement journal(connection, "PRAGMA journal_mode = WAL");
    if (!journal.step() || journal.text(0) != "wal") connection.fail("cannot use WAL mode");
  }
  // A visit handed to the spool is on disk before the node goes.
  connection.execute("PRAGMA synchronous = FULL");
  if (spoolVersion(connection) == kSpoolVersion) return;
  WriteTransaction transaction(connection);
  // The version is read again under the write lock, since another process may have made the schema
  // after the check above. The schema text sets user_version in the same transaction, so table and
  // version appear together.
  if (spoolVersion(connection) == 0) connection.execute(kSpoolSchema);
  transaction.commit();
}

}  // namespace

std::unique_ptr<VisitSpool> VisitSpool::open(const std::string& path, std::string& error) {
  if (std::optional<std::string> problem = createPrivately(path, "spool")) {
    error = *problem;
    return nullptr;
  }
  std::unique_ptr<VisitSpool> spool(new VisitSpool);
  try {
    spool->connection_.open(path, prepareSpool);
  } catch (const StoreError& failure) {
    error = std::string("spool: ") + failure.what();
    return nullptr;
  }
  return spool;
}

void VisitSpool::add(const SpooledVisit& visit) {
  WriteTransaction transaction(connection_);
  SqliteStatement insert(connection_,
                         "INSERT INTO pending (id, kind, board, handle, began) "
                         "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO NOTHING");
  insert.bind(1, visit.id)
      .bind(2, int64_t{visit.board ? 1 : 0})
      .bind(3, visit.board.value_or(""))
      .bind(4, visit.handle)
      .bind(5, visit.began)
      .run();
  transaction.commit();
}

// Rows are copied out before returning, so the caller can remove records while going through the
// list. The id settles the order of visits that began in the same second.
std::vector<SpooledVisit> VisitSpool::pending() {
  SqliteStatement rows(connection_,
                       "SELECT id, kind, board, handle, began FROM pending ORDER BY began, id");
  std::vector<SpooledVisit> visits;
  while (rows.step()) {
    SpooledVisit visit;
    visit.id = rows.text(0);
    if (rows.number(1) == 1) visit.board = rows.text(2);
    visit.handle = rows.text(3);
    visit.began = rows.number(4);
    visits.push_back(std::move(visit));
  }
  return visits;
}

void VisitSpool::remove(const std::string& id) {
  WriteTransaction transaction(connection_);
  SqliteStatement erase(connection_, "DELETE FROM pending WHERE id = ?1");
  erase.bind(1, id).run();
  transaction.commit();
}

int64_t VisitSpool::length() {
  SqliteStatement count(connection_, "SELECT count(*) FROM pending");
  return count.step() ? count.number(0) : 0;
}

}  // namespace quorvex
