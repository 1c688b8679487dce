#include "web/web_tls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quorvex {
namespace {

/// Why the key file open on fd (named keyFile) must not be used as the key, or empty; named
/// by the option that gave it.
std::string keyFileProblem(int fd, const std::string& keyFile) {
  struct stat info;
  if (fstat(fd, &info) != 0) return "--tls-key: cannot read " + keyFile;
  if (!S_ISREG(info.st_mode)) return "--tls-key: " + keyFile + " is no key file";
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "--tls-key: " + keyFile + " is readable by others (mode " + mode +
           "): a private key must be the board's alone; chmod 600 it";
  }
  return {};
}

/// The most a certificate chain or key file may hold: far beyond any real one.
constexpr size_t kLongestPem = 1 << 20;

/// The whole of the file at path, opened once; none with why (named by option) when it
/// cannot be read or is too long. With keyCheck, the file must be the board's alone.
std::optional<std::string> readPemFile(const std::string& path, const char* option, bool keyCheck,
                                       std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::string(option) + ": cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (keyCheck) why = keyFileProblem(fd, path);
  std::string text;
  char buffer[16384];
  while (why.empty()) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) why = std::string(option) + ": cannot read " + path + ": " + std::strerror(errno);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kLongestPem) why = std::string(option) + ": " + path + " is too long";
  }
  close(fd);
  if (!why.empty()) return std::nullopt;
  return text;
}

/// The running program's folder, with its slash.
std::string programFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the returned length bounds the string.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

/// A plug-in handed over as a descriptor, tried before any place by name.
std::string& handedPlace() {
  static std::string place;
  return place;
}

/// The place the plug-in was opened from.
std::string& openedPlace() {
  static std::string place;
  return place;
}

/// Where the plug-in may be: handed over, beside the program (the build tree), then where
/// `make install` puts it relative to the program.
std::vector<std::string> pluginPlaces() {
  std::string folder = programFolder();
  std::vector<std::string> places;
  if (!handedPlace().empty()) places.push_back(handedPlace());
  places.push_back(folder + kTlsPluginFile);
  places.push_back(folder + QUORVEX_TLS_PLUGIN_FROM_PROGRAM + kTlsPluginFile);
  return places;
}

TlsPlugin* openTlsPlugin(std::string& problem) {
  for (const std::string& place : pluginPlaces()) {
    if (access(place.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      problem = std::string("--tls-cert needs libssl.so.3 (Debian package libssl3): ") +
                (reason != nullptr ? reason : place);
      return nullptr;
    }
    // POSIX guarantees a function's address survives the trip through void*.
    auto entry = reinterpret_cast<TlsPluginEntry>(dlsym(handle, kTlsPluginEntry));
    if (entry == nullptr) {
      problem = "--tls-cert needs " + place + " of this build of quorvex";
      dlclose(handle);
      return nullptr;
    }
    openedPlace() = place;
    return entry();
  }
  problem = "--tls-cert needs " + pluginPlaces().back() + " (make install puts it there)";
  return nullptr;
}

}  // namespace

TlsPlugin* findTlsPlugin(std::string* problem) {
  // Must be declared before plugin, whose one-time initializer fills it.
  static std::string why;
  static TlsPlugin* const plugin = openTlsPlugin(why);
  if (plugin == nullptr && problem != nullptr) *problem = why;
  return plugin;
}

int openTlsPluginFile() {
  if (findTlsPlugin() == nullptr) return -1;
  return open(openedPlace().c_str(), O_RDONLY | O_CLOEXEC);
}

void takeTlsPluginFrom(int fd) {
  handedPlace() = "/proc/self/fd/" + std::to_string(fd);
}

std::optional<WebTlsPem> readWebTlsFiles(const std::string& certificateFile,
                                         const std::string& keyFile, std::string& why) {
  if (findTlsPlugin(&why) == nullptr) return std::nullopt;
  why.clear();
  std::optional<std::string> key = readPemFile(keyFile, "--tls-key", true, why);
  if (!key) return std::nullopt;
  std::optional<std::string> certificate = readPemFile(certificateFile, "--tls-cert", false, why);
  if (!certificate) return std::nullopt;
  WebTlsPem pem{std::move(*certificate), std::move(*key)};
  if (!loadWebTls(pem, why, certificateFile, keyFile)) return std::nullopt;
  return pem;
}

std::shared_ptr<WebTls> loadWebTls(const WebTlsPem& pem, std::string& why,
                                   const std::string& certificateFile, const std::string& keyFile) {
  TlsPlugin* plugin = findTlsPlugin(&why);
  if (plugin == nullptr) return nullptr;
  auto tls = std::make_shared<WebTls>();
  tls->server = plugin->load(TlsPem{pem.certificate, pem.key, certificateFile, keyFile}, why);
  if (!tls->server) return nullptr;
  return tls;
}

std::shared_ptr<WebTls> loadWebTls(const std::string& certificateFile, const std::string& keyFile,
                                   std::string& why) {
  std::optional<WebTlsPem> pem = readWebTlsFiles(certificateFile, keyFile, why);
  if (!pem) return nullptr;
  return loadWebTls(*pem, why, certificateFile, keyFile);
}

}  // namespace quorvex
