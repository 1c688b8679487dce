// Who the board serves its callers as: started as root (for port 23, say), it binds its
// ports and then becomes the user --user names, for good, before anyone is served.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quorvex {

/// The user callers are served as.
struct ServingUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

/// Looks name up before anything is opened: the reason when it cannot serve (no such user,
/// root itself, or this process is neither root nor that user).
std::optional<std::string> findServingUser(const std::string& name, ServingUser& user);

/// Becomes user: its supplementary groups, its group and its user, each set and then
/// checked, with no way back to root; the reason when any of it fails.
std::optional<std::string> becomeUser(const ServingUser& user);

}  // namespace quorvex
