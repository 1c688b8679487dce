// The callers' accounts and visit records, behind one small interface so a board on one
// machine keeps them in an embedded file and a board on several in a database server.
//
// Every time here is UTC seconds since the epoch; the caller passes "now" in, so the policy's
// windows can be tested without waiting. Conversion to local time happens only for showing.
// Every operation is atomic on its own; a failing database throws StoreError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "line/charset.h"

namespace quorvex {

/// Seconds since the epoch, UTC.
using UtcSeconds = int64_t;

/// The store could not do what was asked (unreadable, busy past its timeout, disk full, ...).
struct StoreError : std::runtime_error {
  explicit StoreError(const std::string& message, bool busy = false)
      : std::runtime_error(message), busy(busy) {}
  bool busy;  // another process held the store past the wait; trying again may work
};

/// The name a character set has in stores and on the command line.
const char* charsetName(Charset charset);
/// The character set called name, if any.
std::optional<Charset> charsetNamed(std::string_view name);

/// One caller's row.
struct Account {
  std::string handle;  // as registered, letter case kept
  std::string passwordHash;
  Charset charset = Charset::Auto;
  std::optional<UtcSeconds> firstCall;     // none before the first recorded visit
  std::optional<UtcSeconds> previousCall;  // the latest visit's start; none: never called
  int64_t calls = 0;
};

/// A new caller's row.
struct Registration {
  std::string handle;
  std::string passwordHash;
  Charset charset = Charset::Auto;
  std::optional<std::string> address;  // the caller's address; none when the sysop adds one
  UtcSeconds now = 0;
  int perAddressLimit = 0;  // at most this many registrations from address an hour; 0: no limit
};

enum class Registered { Added, HandleTaken, AddressLimit };

/// One visit, made once per visit so that a record retried after a lost answer is never
/// counted twice.
struct Visit {
  std::string id;      // newVisitId(), made when the visit begins
  std::string handle;  // any letter case
  UtcSeconds began = 0;
};

enum class VisitRecorded {
  Counted,
  AlreadyCounted,
  UnknownHandle,
  Spooled,  // the database was down: kept on this machine until it is back
};

/// The longest name a door remembers a caller by: boards write names of their own rules.
inline constexpr size_t kMaxDoorHandleBytes = 255;

/// A door's visit: a caller known to the board by name only, no password.
struct DoorVisit {
  std::string id;  // newVisitId()
  std::string board;
  std::string handle;  // the name the board gives, 1-255 bytes; ASCII letter case does not matter
  UtcSeconds began = 0;
};

/// What a door store remembers of one caller of one board.
struct DoorCaller {
  UtcSeconds firstCall = 0;
  UtcSeconds previousCall = 0;
  int64_t calls = 0;
};

/// How many password tries that were wrong may be made for a handle within kLockoutWindow, from
/// the addresses it has logged in from before (each its own count) and from all others together.
inline constexpr int kLockoutFailures = 10;
inline constexpr UtcSeconds kLockoutWindow = 3600;

/// Whether password tries for a handle from an address are held back, and until when.
struct LockOut {
  std::optional<UtcSeconds> until;  // none: tries may be made now
  bool knownAddress = false;        // the handle has logged in from this address before
};

/// One password try for a handle, reserved before the password is checked.
struct GuessTicket {
  bool granted = false;  // the try may be checked; until it is settled it counts as wrong
  int64_t id = 0;        // the reservation, for guessSucceeded and releaseGuess
  std::optional<UtcSeconds> heldUntil;  // refused: when a try may be made again
  bool knownAddress = false;            // the handle has logged in from this address before
};

/// The window registrations from one address are counted in.
inline constexpr UtcSeconds kRegistrationWindow = 3600;

struct AccountStore {
  virtual ~AccountStore() = default;

  /// The account whose handle folds like handle.
  virtual std::optional<Account> find(std::string_view handle) = 0;
  /// Adds an account (its handle valid by handle.h, else std::invalid_argument) unless its handle,
  /// in any letter case, is taken or its address has registered perAddressLimit handles in the last
  /// kRegistrationWindow (checked atomically).
  virtual Registered registerAccount(const Registration& registration) = 0;
  /// Every account, ordered by folded handle.
  virtual std::vector<Account> list() = 0;
  /// Removes an account with its password tries; false when there was none.
  virtual bool remove(std::string_view handle) = 0;
  /// Replaces the password hash and clears the handle's lock-out; false for an unknown handle.
  virtual bool setPassword(std::string_view handle, const std::string& passwordHash) = 0;
  /// Keeps the caller's character-set choice; false for an unknown handle.
  virtual bool setCharset(std::string_view handle, Charset charset) = 0;

  /// Counts the visit once: calls + 1, previous call := the later of the stored one and the
  /// visit's start, first call set by the first visit. A repeated id changes nothing.
  virtual VisitRecorded recordVisit(const Visit& visit) = 0;

  /// Reserves one password try for handle from address at now, the count and the reservation
  /// in one transaction: however many connections try at once, at most kLockoutFailures wrong
  /// tries fall in any kLockoutWindow. From an address the handle has logged in from before, only
  /// that address's wrong tries count; from any other, those of every other address together.
  /// Refused (not granted, heldUntil set) when the count is full; refused without a time for an
  /// unknown handle.
  virtual GuessTicket reserveGuess(std::string_view handle, std::string_view address,
                                   UtcSeconds now) = 0;
  /// The reserved try had the right password: it no longer counts, and address becomes one the
  /// handle has logged in from.
  virtual void guessSucceeded(const GuessTicket& ticket, std::string_view handle,
                              std::string_view address, UtcSeconds now) = 0;
  /// Gives back a reserved try whose password could not be checked.
  virtual void releaseGuess(const GuessTicket& ticket) = 0;
  /// Whether tries for handle from address are held back at now, reserving nothing.
  virtual LockOut lockOut(std::string_view handle, std::string_view address, UtcSeconds now) = 0;
  /// Forgets every wrong try of handle, lifting its lock-out; false for an unknown handle.
  virtual bool unlock(std::string_view handle) = 0;
  /// How many handles address registered in the kRegistrationWindow up to now.
  virtual int registrationsFrom(std::string_view address, UtcSeconds now) = 0;

  /// What the store remembers of handle's visits to board.
  virtual std::optional<DoorCaller> findDoorCaller(std::string_view board,
                                                   std::string_view handle) = 0;
  /// Counts a door visit once, as recordVisit does; false when the id was counted before.
  /// An empty or over-long handle is std::invalid_argument.
  virtual bool recordDoorVisit(const DoorVisit& visit) = 0;
};

/// A fresh random visit id: 128 bits as 32 lower-case hex digits.
std::string newVisitId();

/// Opens the store users names: a file path is a SQLite file; a postgresql:// or postgres://
/// URI a PostgreSQL database, connected to per operation, whose visit records go to the spool
/// file while it is down (without a spool they fail with StoreError). Nothing, with error set,
/// when it cannot (a spool given for a file, a URI with a password in it, an unusable file).
std::unique_ptr<AccountStore> openAccountStore(const std::string& users,
                                               const std::optional<std::string>& spool,
                                               std::string& error);
/// The same without a spool.
std::unique_ptr<AccountStore> openAccountStore(const std::string& users, std::string& error);

/// True when users names a database server (a postgresql:// or postgres:// URI), not a file.
bool isPostgresUri(std::string_view users);

}  // namespace quorvex
