#include "web/web_tls.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace quorvex {
namespace {

/// Why keyFile must not be used as the key, or empty; named by the option that gave it.
std::string keyFileProblem(const std::string& keyFile) {
  struct stat info;
  if (stat(keyFile.c_str(), &info) != 0) return "--tls-key: cannot read " + keyFile;
  if (!S_ISREG(info.st_mode)) return "--tls-key: " + keyFile + " is no key file";
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "--tls-key: " + keyFile + " is readable by others (mode " + mode +
           "): a private key must be the board's alone; chmod 600 it";
  }
  return {};
}

/// The running program's folder, with its slash.
std::string programFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

/// Where the plug-in may be: beside the program (the build tree), then where `make install`
/// puts it relative to the program.
std::vector<std::string> pluginPlaces() {
  std::string folder = programFolder();
  return {folder + kTlsPluginFile, folder + QUORVEX_TLS_PLUGIN_FROM_PROGRAM + kTlsPluginFile};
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
    return entry();
  }
  problem = "--tls-cert needs " + pluginPlaces().back() + " (make install puts it there)";
  return nullptr;
}

}  // namespace

TlsPlugin* findTlsPlugin(std::string* problem) {
  static std::string why;
  static TlsPlugin* const plugin = openTlsPlugin(why);
  if (plugin == nullptr && problem != nullptr) *problem = why;
  return plugin;
}

std::shared_ptr<WebTls> loadWebTls(const std::string& certificateFile, const std::string& keyFile,
                                   std::string& why) {
  TlsPlugin* plugin = findTlsPlugin(&why);
  if (plugin == nullptr) return nullptr;
  why = keyFileProblem(keyFile);
  if (!why.empty()) return nullptr;
  auto tls = std::make_shared<WebTls>();
  tls->server = plugin->load(certificateFile, keyFile, why);
  if (!tls->server) return nullptr;
  return tls;
}

}  // namespace quorvex
