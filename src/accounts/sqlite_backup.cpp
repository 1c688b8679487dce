#include "accounts/sqlite_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "accounts/sqlite_schema.h"
#include "accounts/sqlite_statement.h"

namespace quorvex {

namespace {

/// The copy in progress, finished whatever happens.
class Backup {
 public:
  Backup(SqliteConnection& to, SqliteConnection& from)
      : to_(to), backup_(sqlite().sqlite3_backup_init(to.handle(), "main", from.handle(), "main")) {
    if (backup_ == nullptr) to_.fail("cannot start the copy");
  }
  ~Backup() {
    if (backup_ != nullptr) sqlite().sqlite3_backup_finish(backup_);
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  /// Copies up to pages more (-1: all the rest); true when the copy is whole.
  bool step(int pages) {
    int status = sqlite().sqlite3_backup_step(backup_, pages);
    if (status == SQLITE_DONE) return true;
    int primary = status & 0xff;
    // Busy or locked: a node holds the file this moment; the next step tries again.
    if (status == SQLITE_OK || primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return false;
    sqlite().sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    to_.fail("cannot copy");
  }
  /// Ends the copy; throws when SQLite reports it did not complete.
  void finish() {
    int status = sqlite().sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    if (status != SQLITE_OK) to_.fail("cannot finish the copy");
  }

 private:
  SqliteConnection& to_;
  sqlite3_backup* backup_;
};

void copy(const std::string& from, const std::string& to, const BackupPace& pace) {
  SqliteConnection source;
  // Only a database this program can read: a newer schema or another file is not its store.
  source.open(from, requireKnownSqliteSchema);
  SqliteConnection copy;
  copy.open(to, [](SqliteConnection&) {});
  Backup backup(copy, source);
  // Every write by a node between two steps starts the copy again; on a board that never
  // stops writing, the rest goes in one step, which in WAL mode holds back no writer either.
  auto stepsUntil = std::chrono::steady_clock::now() + pace.stepsFor;
  while (!backup.step(std::chrono::steady_clock::now() < stepsUntil ? pace.pagesPerStep : -1)) {
    std::this_thread::sleep_for(pace.pause);
  }
  backup.finish();
}

}  // namespace

std::optional<std::string> backupSqliteStore(const std::string& from, const std::string& to,
                                             const BackupPace& pace) {
  struct stat there {};
  if (::lstat(to.c_str(), &there) == 0) return to + " exists already: give the name of a new file";
  // The copy is made under another name and given its own only when whole, so a copy cut
  // short (a kill, a full disk) never passes for a backup. Made here, O_EXCL: SQLite would
  // make it with the umask's mode, and a file already there (or a link put in its place) is
  // never written through.
  const std::string partial = to + ".partial";
  int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      return partial + " exists: another backup to " + to +
             " is under way or was cut short (remove it when none runs)";
    }
    return partial + ": cannot create: " + std::strerror(errno);
  }
  ::close(fd);
  try {
    copy(from, partial, pace);
  } catch (const StoreError& failure) {
    // Ours, made above: half a copy is no backup. SQLite removed its own journal on closing.
    ::unlink(partial.c_str());
    return failure.what();
  }
  // link, not rename: a file given the name meanwhile is kept, never replaced.
  if (::link(partial.c_str(), to.c_str()) != 0) {
    int error = errno;
    ::unlink(partial.c_str());
    if (error == EEXIST) return to + " exists already: give the name of a new file";
    return to + ": cannot create: " + std::strerror(error);
  }
  ::unlink(partial.c_str());
  return std::nullopt;
}

}  // namespace quorvex
