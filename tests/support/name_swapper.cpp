#include "support/name_swapper.h"

#include <stdio.h>
#include <unistd.h>

namespace quorvex::testing {

NameSwapper::NameSwapper(std::string path, std::string inside, std::string outside)
    : path_(std::move(path)), inside_(std::move(inside)), outside_(std::move(outside)) {
  thread_ = std::thread([this] { run(); });
}

NameSwapper::~NameSwapper() {
  stopping_ = true;
  thread_.join();
}

void NameSwapper::run() {
  // The links are made under names of their own beside path, then renamed over it.
  const std::string hard = path_ + ".hard-swap";
  const std::string soft = path_ + ".soft-swap";
  for (;;) {
    unlink(hard.c_str());
    if (link(inside_.c_str(), hard.c_str()) == 0) rename(hard.c_str(), path_.c_str());
    if (stopping_) break;
    unlink(soft.c_str());
    if (symlink(outside_.c_str(), soft.c_str()) == 0) rename(soft.c_str(), path_.c_str());
    ++swaps_;
  }
  unlink(soft.c_str());
}

}  // namespace quorvex::testing
