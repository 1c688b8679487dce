#include "runtime/runtime_library.h"

#include <dlfcn.h>

namespace quorvex {

namespace {

/// The loader's last error, or fallback when it has none.
std::string loaderError(const std::string& fallback) {
  const char* error = dlerror();
  return error != nullptr ? error : fallback;
}

}  // namespace

std::string runtimeLibraryProblem(const RuntimeLibrary& library, const std::string& reason) {
  return std::string(library.neededFor) + " needs " + library.file + " (Debian package " +
         library.package + "): " + reason;
}

void* openRuntimeLibrary(const RuntimeLibrary& library, std::string& problem) {
  // Local: nothing else in the program binds to the library's symbols by chance.
  void* handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) problem = runtimeLibraryProblem(library, loaderError("cannot be opened"));
  return handle;
}

void* findRuntimeSymbol(void* handle, const RuntimeLibrary& library, const char* symbol,
                        std::string& problem) {
  dlerror();
  void* address = dlsym(handle, symbol);
  if (address == nullptr) {
    problem = runtimeLibraryProblem(library, loaderError(std::string(symbol) + " not found"));
  }
  return address;
}

void closeRuntimeLibrary(void* handle) {
  dlclose(handle);
}

}  // namespace quorvex
