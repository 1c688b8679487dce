// A shared library opened at run time, the first time the program needs it, rather than linked:
// a run that does not use it (a door without accounts, a scripted visit, --check) then neither
// maps it nor pays the loader for it and what it needs in turn. Each library keeps a table of
// the functions it is used through, typed by the library's own header.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

namespace quorvex {

/// The library's file as the loader finds it, the Debian package that installs it, and what
/// needs it, for the message of a board without it.
struct RuntimeLibrary {
  const char* file;
  const char* package;
  const char* neededFor;
};

/// "<neededFor> needs <file> (Debian package <package>): <reason>".
std::string runtimeLibraryProblem(const RuntimeLibrary& library, const std::string& reason);

/// Opens library with its symbols kept to itself; nullptr and why when it cannot.
void* openRuntimeLibrary(const RuntimeLibrary& library, std::string& problem);
/// The symbol's address in the opened handle; nullptr and why when it lacks it.
void* findRuntimeSymbol(void* handle, const RuntimeLibrary& library, const char* symbol,
                        std::string& problem);
/// Closes a handle whose library turned out incomplete.
void closeRuntimeLibrary(void* handle);

// A table of a library's functions names them once, as X(name) entries of a list macro, and
// is declared as
//   struct Table { LIST(QUORVEX_RUNTIME_MEMBER) QUORVEX_RUNTIME_FIND_EACH(LIST) };
// each member typed by the library header's own declaration of its name.
#define QUORVEX_RUNTIME_MEMBER(name) decltype(&::name) name = nullptr;
#define QUORVEX_RUNTIME_FIND(name) find(name, #name);
#define QUORVEX_RUNTIME_FIND_EACH(LIST) \
  template <typename Find>              \
  void findEach(Find find) {            \
    LIST(QUORVEX_RUNTIME_FIND)          \
  }

/// Opens library and fills a Functions table as above, each member found under its own name.
/// nullptr and why when the library is missing or lacks one; otherwise the library stays open
/// for the rest of the run.
template <typename Functions>
std::unique_ptr<Functions> openRuntimeFunctions(const RuntimeLibrary& library,
                                                std::string& problem) {
  void* handle = openRuntimeLibrary(library, problem);
  if (handle == nullptr) return nullptr;
  auto functions = std::make_unique<Functions>();
  bool complete = true;
  auto find = [&](auto& function, const char* symbol) {
    if (!complete) return;
    void* address = findRuntimeSymbol(handle, library, symbol, problem);
    // POSIX guarantees a function's address survives the trip through void*.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    complete = address != nullptr;
  };
  functions->findEach(find);
  if (!complete) {
    closeRuntimeLibrary(handle);
    return nullptr;
  }
  return functions;
}

}  // namespace quorvex
