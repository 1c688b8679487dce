// A password hash takes 64 MiB, so the board lets only as many run at once as the machine has
// cores, counted across every process: each hash holds an flock on one of N slot files in a
// directory beside the store. The kernel drops the lock of a process that dies, so a killed
// node never keeps a slot.
#pragma once

#include <optional>
#include <string>

#include "line/line.h"

namespace quorvex {

class HashLimiter {
 public:
  /// slots files in directory (made, mode 0700, when missing); 0 slots: one per core.
  explicit HashLimiter(std::string directory, unsigned slots = 0);

  /// One slot, held until destroyed.
  class Slot {
   public:
    explicit Slot(int fd) : fd_(fd) {}
    Slot(Slot&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    int fd_;
  };

  /// Takes a free slot, waiting for one until deadline; nothing when none came free in time.
  /// Throws std::runtime_error when the directory cannot hold the slots.
  std::optional<Slot> acquire(Deadline deadline);

  /// How many hashes may run at once.
  unsigned slots() const { return slots_; }
  /// How many slots this limiter has handed out: one per hash or check.
  unsigned long taken() const { return taken_; }

 private:
  std::string directory_;
  unsigned slots_;
  unsigned long taken_ = 0;
};

/// The slot directory for the store in users: beside its file, named after it; for a database
/// server's store, beside the machine's spool file. Throws std::runtime_error for a database
/// server without a spool.
std::string hashSlotDirectoryFor(const std::string& users,
                                 const std::optional<std::string>& spool = std::nullopt);

}  // namespace quorvex
