/*
 * Gets the host key's text from its file, or has libssh make an Ed25519 key and stores it when
 * nothing exists at the path. Both public functions share the key maker, but only
 * readOrMakeHostKey writes to disk. prepareSshLibraries calls findLibssh before making its key;
 * readOrMakeHostKey does not, and openSshServer does so ahead of it. Failures come back as nullopt
 * or false with the reason in why.
 */
#include "ssh/ssh_host_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ssh/libssh_library.h"
#include "ssh/ssh_server.h"

namespace quorvex {
namespace {

/// The largest host key file read: an RSA key of 16384 bits is well below.
constexpr off_t kLongestKeyFile = 64 * 1024;

std::string octalMode(mode_t mode) {
  char text[8];
  // The mask drops the file type bits: a regular file's 0100644 gives "0644".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

/// A new Ed25519 key in OpenSSH's format, or nothing.
std::optional<std::string> newEd25519Key(std::string& why) {
  ssh_key key = nullptr;
  if (libssh().ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
    why = "cannot make an Ed25519 key";
    return std::nullopt;
  }
  char* text = nullptr;
  int rc = libssh().ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text);
  // Freed before the result is looked at, so the failure return below cannot leak the key.
  libssh().ssh_key_free(key);
  if (rc != SSH_OK || text == nullptr) {
    why = "cannot write out the new key";
    return std::nullopt;
  }
  std::string exported(text);
  libssh().ssh_string_free_char(text);
  return exported;
}

/// Writes bytes to path by way of a temporary file beside it, so a crash never leaves
/// half a key behind; the file is 0600 from the start.
bool writeKeyFile(const std::string& path, const std::string& bytes, std::string& why) {
  std::string temporary = path + ".new";
  // A leftover from a run that crashed would make O_EXCL fail with EEXIST on every later start.
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = "cannot make " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                 fsync(fd) == 0;
  // close stands first so that it runs even after a failed write; its own failure counts too, and
  // stops the rename.
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<HostKeyFile> readOrMakeHostKey(const std::string& path, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Only a missing file leads to a new key. Any other failure, such as ELOOP from O_NOFOLLOW on a
  // symbolic link, is reported below, so an existing key is not replaced.
  if (fd < 0 && errno == ENOENT) {
    std::optional<std::string> made = newEd25519Key(why);
    if (!made || !writeKeyFile(path, *made, why)) return std::nullopt;
    return HostKeyFile{*made, true};
  }
  if (fd < 0) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info;
  // Asked of the open descriptor, not the path, so the checks hold for the very file that is read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLongestKeyFile) {
    close(fd);
    why = path + " is no host key file";
    return std::nullopt;
  }
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    close(fd);
    why = path + " is readable by others (mode " + octalMode(info.st_mode) +
          "): a host key must be the board's alone; chmod 600 it";
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  ssize_t got = ::read(fd, bytes.data(), bytes.size());
  close(fd);
  if (got != static_cast<ssize_t>(bytes.size())) {
    why = "cannot read " + path;
    return std::nullopt;
  }
  return HostKeyFile{bytes, false};
}

bool prepareSshLibraries(std::string& why) {
  if (findLibssh(&why) == nullptr) return false;
  std::optional<std::string> key = newEd25519Key(why);
  // The server is a temporary, destroyed as this statement ends.
  return key && sshServerFromKey(*key, "a key made to prepare the libraries", true, why) != nullptr;
}

}  // namespace quorvex
