/*
 * Limits concurrent password hashing by trying a non-blocking lock on each numbered file in turn,
 * pausing between passes until one is won or the deadline is near. The winning descriptor moves
 * into a Slot, whose destruction frees the lock. Processes share one limit only when they use the
 * same directory.
 */
#include "accounts/hash_limiter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "accounts/account_store.h"

namespace quorvex {

namespace {

/// How often a waiting process looks for a free slot again; a hash takes far longer.
constexpr std::chrono::milliseconds kRetry(5);

}  // namespace

HashLimiter::HashLimiter(std::string directory, unsigned slots)
    : directory_(std::move(directory)),
      slots_(slots > 0 ? slots : std::max(1u, std::thread::hardware_concurrency())) {}

HashLimiter::Slot::~Slot() {
  // A moved-from Slot holds -1, so only the last owner closes the descriptor.
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

std::optional<HashLimiter::Slot> HashLimiter::acquire(Deadline deadline) {
  if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make the password slot directory " + directory_ + ": " +
                             std::strerror(errno));
  }
  for (;;) {
    for (unsigned slot = 0; slot < slots_; ++slot) {
      std::string path = directory_ + "/slot-" + std::to_string(slot);
      // Each open has its own lock, so threads of one process exclude each other too; O_CLOEXEC
      // stops an exec'd program keeping the slot.
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) {
        throw std::runtime_error("cannot open the password slot " + path + ": " +
                                 std::strerror(errno));
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ++taken_;
        return Slot(fd);
      }
      // Saved first because close may overwrite errno.
      int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK && error != EINTR) {
        throw std::runtime_error("cannot lock the password slot " + path + ": " +
                                 std::strerror(error));
      }
    }
    // With 3 ms left, a 5 ms pause would overrun, so it gives up now; even a past deadline gets
    // one full pass.
    if (Clock::now() + kRetry > deadline) return std::nullopt;
    std::this_thread::sleep_for(kRetry);
  }
}

std::string hashSlotDirectoryFor(const std::string& users,
                                 const std::optional<std::string>& spool) {
  // The slots count this machine's cores, so they live on this machine, as the spool does.
  if (!isPostgresUri(users)) return users + ".hash-slots";
  if (!spool) throw std::runtime_error("a PostgreSQL store needs --spool FILE");
  // A spool named calls.db gives calls.db.hash-slots.
  return *spool + ".hash-slots";
}

}  // namespace quorvex
