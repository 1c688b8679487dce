#include "accounts/libpq_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "accounts/account_store.h"

namespace quorvex {

namespace {

/// What a sysop without the library reads, with the loader's own reason after it.
std::string missing(const char* name, const std::string& reason) {
  return std::string("a PostgreSQL user base needs ") + name + " (Debian package " + kLibpqPackage +
         "): " + reason;
}

/// The loader's last error, or fallback when it has none.
std::string loaderError(const char* fallback) {
  const char* error = dlerror();
  return error != nullptr ? error : fallback;
}

}  // namespace

std::unique_ptr<Libpq> openLibpq(const char* name, std::string& problem) {
  // Local: nothing else in the program may bind to libpq's symbols by chance.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    problem = missing(name, loaderError("cannot be opened"));
    return nullptr;
  }
  auto functions = std::make_unique<Libpq>();
  bool complete = true;
  auto find = [&](auto& function, const char* symbol) {
    if (!complete) return;
    dlerror();
    function =
        reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
    if (function == nullptr) {
      problem = missing(name, loaderError((std::string(symbol) + " not found").c_str()));
      complete = false;
    }
  };
#define QUORVEX_LIBPQ_FIND(symbol) find(functions->symbol, #symbol);
  QUORVEX_LIBPQ_FUNCTIONS(QUORVEX_LIBPQ_FIND)
#undef QUORVEX_LIBPQ_FIND
  if (!complete) {
    dlclose(library);
    return nullptr;
  }
  return functions;  // the library stays open for the rest of the run
}

const Libpq& libpq() {
  struct Opened {
    std::unique_ptr<Libpq> functions;
    std::string problem;
  };
  static const Opened opened = [] {
    Opened result;
    result.functions = openLibpq(kLibpqName, result.problem);
    return result;
  }();
  if (!opened.functions) throw StoreError(opened.problem);
  return *opened.functions;
}

}  // namespace quorvex
