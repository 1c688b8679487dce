// libtelnet opened at run time, by the first telnet line, rather than linked: a run without
// telnet (the terminal, a door on a plain line, --check) maps neither it nor zlib, which it needs.
#pragma once

// clang-format off
#include <stddef.h>  // first: libtelnet.h uses size_t without including it
#include <libtelnet.h>
// clang-format on

#include <memory>
#include <string>

#include "runtime/runtime_library.h"

namespace quorvex {

/// The library file the telnet codec opens.
inline constexpr const char* kLibtelnetFile = "libtelnet.so.2";

// Every libtelnet function the codec calls; the header's declarations give each one's type.
#define QUORVEX_LIBTELNET_FUNCTIONS(X) \
  X(telnet_init)                       \
  X(telnet_free) X(telnet_negotiate) X(telnet_recv) X(telnet_send) X(telnet_ttype_send)

/// The functions above, found in the library opened at run time.
struct Libtelnet {
  QUORVEX_LIBTELNET_FUNCTIONS(QUORVEX_RUNTIME_MEMBER)
  QUORVEX_RUNTIME_FIND_EACH(QUORVEX_LIBTELNET_FUNCTIONS)
};

/// Opens the library file and finds every function; nullptr and why, naming the package,
/// when the library is missing or lacks one.
std::unique_ptr<Libtelnet> openLibtelnet(const char* file, std::string& problem);

/// libtelnet, opened once on first use and kept; nullptr without it, and problem (when given)
/// says why, naming the package.
const Libtelnet* libtelnet(std::string* problem = nullptr);

}  // namespace quorvex
