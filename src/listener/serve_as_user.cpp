#include "listener/serve_as_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvex {
namespace {

std::string failed(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

/// True when the process holds exactly groups as its supplementary groups.
bool holdsOnly(const std::vector<gid_t>& groups) {
  int count = getgroups(0, nullptr);
  if (count < 0) return false;
  std::vector<gid_t> held(static_cast<size_t>(count));
  if (getgroups(count, held.data()) != count) return false;
  for (gid_t group : held) {
    bool expected = false;
    for (gid_t wanted : groups) expected = expected || wanted == group;
    if (!expected) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> findServingUser(const std::string& name, ServingUser& user) {
  errno = 0;
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) {
    return errno == 0 ? "no user " + name + " on this machine" : failed("cannot look the user up");
  }
  user = {name, entry->pw_uid, entry->pw_gid};
  if (user.uid == 0) return name + " is root: name the unprivileged user callers are served as";
  if (geteuid() != 0 && (geteuid() != user.uid || getuid() != user.uid)) {
    return "only root can become " + name + " (this runs as uid " + std::to_string(geteuid()) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> becomeUser(const ServingUser& user) {
  if (geteuid() != 0) return std::nullopt;  // already that user: findServingUser saw to it
  const std::string& name = user.name;
  const uid_t uid = user.uid;
  const gid_t gid = user.gid;
  // The user's own groups, and none of root's: groups first, while still allowed to.
  int count = 0;
  getgrouplist(name.c_str(), gid, nullptr, &count);
  std::vector<gid_t> groups(static_cast<size_t>(count > 0 ? count : 1));
  if (getgrouplist(name.c_str(), gid, groups.data(), &count) < 0) {
    return "cannot read the groups of " + name;
  }
  groups.resize(static_cast<size_t>(count));
  if (setgroups(groups.size(), groups.data()) != 0) return failed("setgroups");
  if (setresgid(gid, gid, gid) != 0) return failed("setresgid");
  if (setresuid(uid, uid, uid) != 0) return failed("setresuid");

  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 || ruid != uid ||
      euid != uid || suid != uid || rgid != gid || egid != gid || sgid != gid ||
      !holdsOnly(groups)) {
    return "the user and groups of " + name + " did not hold";
  }
  // A process that could become root again has not really left it.
  if (setuid(0) == 0 || seteuid(0) == 0) return "root could be taken back after becoming " + name;
  return std::nullopt;
}

}  // namespace quorvex
