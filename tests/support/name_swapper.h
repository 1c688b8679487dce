// The attack on a check followed by an open by name: someone who can write the display folder
// swaps a file's name between a hard link to a file inside and a symbolic link to one outside,
// as fast as the machine lets them.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace quorvex::testing {

class NameSwapper {
 public:
  /// Starts swapping path (in a folder the test owns) between a hard link to inside and a
  /// symbolic link to outside, on a thread of its own; each swap is one rename, so the name
  /// always stands for one or the other.
  NameSwapper(std::string path, std::string inside, std::string outside);
  /// Stops and leaves path a hard link to inside.
  ~NameSwapper();
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

  /// How many times the name has gone outside and back so far.
  long swaps() const { return swaps_; }

 private:
  void run();

  std::string path_, inside_, outside_;
  std::atomic<bool> stopping_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

}  // namespace quorvex::testing
