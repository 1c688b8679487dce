/*
 * Passes account operations straight to the database store, whose errors reach the caller, and
 * catches StoreError only for visit records, which go to the spool instead. flushSpool later
 * replays them with their original ids and start times, so a record the database already took is
 * recognised and not counted again.
 */
#include "accounts/spooled_store.h"

namespace quorvex {

std::optional<Account> SpooledStore::find(std::string_view handle) {
  return database_->find(handle);
}

Registered SpooledStore::registerAccount(const Registration& registration) {
  return database_->registerAccount(registration);
}

std::vector<Account> SpooledStore::list() {
  return database_->list();
}

bool SpooledStore::remove(std::string_view handle) {
  return database_->remove(handle);
}

bool SpooledStore::setPassword(std::string_view handle, const std::string& passwordHash) {
  return database_->setPassword(handle, passwordHash);
}

bool SpooledStore::setCharset(std::string_view handle, Charset charset) {
  return database_->setCharset(handle, charset);
}

// Only StoreError leads to the spool; an invalid argument reaches the caller, since waiting would
// not mend it.
VisitRecorded SpooledStore::recordVisit(const Visit& visit) {
  try {
    return database_->recordVisit(visit);
  } catch (const StoreError&) {
    // Maybe committed before the answer was lost: the id makes the later write harmless.
    spool_->add({visit.id, std::nullopt, visit.handle, visit.began});
    return VisitRecorded::Spooled;
  }
}

GuessTicket SpooledStore::reserveGuess(std::string_view handle, std::string_view address,
                                       UtcSeconds now) {
  return database_->reserveGuess(handle, address, now);
}

void SpooledStore::guessSucceeded(const GuessTicket& ticket, std::string_view handle,
                                  std::string_view address, UtcSeconds now) {
  database_->guessSucceeded(ticket, handle, address, now);
}

void SpooledStore::releaseGuess(const GuessTicket& ticket) {
  database_->releaseGuess(ticket);
}

LockOut SpooledStore::lockOut(std::string_view handle, std::string_view address, UtcSeconds now) {
  return database_->lockOut(handle, address, now);
}

bool SpooledStore::unlock(std::string_view handle) {
  return database_->unlock(handle);
}

int SpooledStore::registrationsFrom(std::string_view address, UtcSeconds now) {
  return database_->registrationsFrom(address, now);
}

std::optional<DoorCaller> SpooledStore::findDoorCaller(std::string_view board,
                                                       std::string_view handle) {
  return database_->findDoorCaller(board, handle);
}

bool SpooledStore::recordDoorVisit(const DoorVisit& visit) {
  try {
    return database_->recordDoorVisit(visit);
  } catch (const StoreError&) {
    // The board is what marks the record as a door visit when flushSpool replays it; recordVisit
    // leaves it empty.
    spool_->add({visit.id, visit.board, visit.handle, visit.began});
    return true;
  }
}

SpoolFlush SpooledStore::flushSpool() {
  SpoolFlush flush;
  try {
    for (const SpooledVisit& visit : spool_->pending()) {
      try {
        if (visit.board) {
          database_->recordDoorVisit({visit.id, *visit.board, visit.handle, visit.began});
        } else {
          // An unknown handle was removed while its visit waited: nothing to count it on.
          database_->recordVisit({visit.id, visit.handle, visit.began});
        }
      } catch (const std::invalid_argument&) {
        // Never written by this program: no database would take it, so it cannot wait.
      }
      // Reached whatever the database answered, repeats and unknown handles included. If the
      // program stops just before this, the record is sent again and its id is refused as already
      // counted.
      spool_->remove(visit.id);
      ++flush.written;
    }
  } catch (const StoreError& failure) {
    flush.error = failure.what();
  }
  // Asked separately so that a pass cut short still reports how much is waiting.
  try {
    flush.pending = spool_->length();
  } catch (const StoreError& failure) {
    // The error that stopped the pass is kept over a later one from counting.
    if (!flush.error) flush.error = failure.what();
  }
  return flush;
}

SpoolFlush flushSpoolIfAny(AccountStore& store) {
  auto* spooled = dynamic_cast<SpooledStore*>(&store);
  if (spooled == nullptr) return {};
  try {
    // An empty spool ends here, without touching the database.
    if (spooled->spoolLength() == 0) return {};
  } catch (const StoreError& failure) {
    // The zero pending is no count here: the spool could not be read, and the error says so.
    return {0, 0, failure.what()};
  }
  return spooled->flushSpool();
}

}  // namespace quorvex
