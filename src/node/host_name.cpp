/*
 * Asks the system, keeping the buffer's last byte zero so that a truncated name still ends.
 */
#include "node/host_name.h"

#include <unistd.h>

namespace quorvex {

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace quorvex
