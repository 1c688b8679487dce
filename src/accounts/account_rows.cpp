/*
 * Two throwing checks: registered handles must satisfy handleProblem, while door names only need a
 * length from 1 to kMaxDoorHandleBytes bytes.
 */
#include "accounts/account_rows.h"

#include <stdexcept>

#include "accounts/handle.h"

namespace quorvex {

void requireHandle(std::string_view handle) {
  if (handleProblem(handle)) throw std::invalid_argument("not a valid handle");
}

void requireDoorHandle(std::string_view handle) {
  if (handle.empty() || handle.size() > kMaxDoorHandleBytes) {
    throw std::invalid_argument("not a name a door can remember");
  }
}

}  // namespace quorvex
