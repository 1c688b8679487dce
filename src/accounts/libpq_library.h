// libpq opened at run time, on the first use of a PostgreSQL store, rather than linked: libpq
// brings some twenty libraries of its own (Kerberos, LDAP, GnuTLS, SASL, OpenSSL), and every
// run of the program would map them, a door per caller and a SQLite board included.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "runtime/runtime_library.h"

namespace quorvex {

/// The library file the store opens.
inline constexpr const char* kLibpqFile = "libpq.so.5";

// Every libpq function the store calls; the header's declarations give each one's type.
#define QUORVEX_LIBPQ_FUNCTIONS(X)                                                               \
  X(PQconninfoParse)                                                                             \
  X(PQconninfoFree) X(PQfreemem) X(PQconnectStartParams) X(PQconnectPoll) X(PQsetErrorVerbosity) \
      X(PQsetnonblocking) X(PQstatus) X(PQsocket) X(PQerrorMessage) X(PQfinish) X(PQsendQuery)   \
          X(PQsendQueryParams) X(PQflush) X(PQconsumeInput) X(PQisBusy) X(PQgetResult)           \
              X(PQresultStatus) X(PQresultErrorMessage) X(PQclear) X(PQntuples) X(PQcmdTuples)   \
                  X(PQgetvalue) X(PQgetlength) X(PQgetisnull)

/// The functions above, found in the library opened at run time.
struct Libpq {
  QUORVEX_LIBPQ_FUNCTIONS(QUORVEX_RUNTIME_MEMBER)
  QUORVEX_RUNTIME_FIND_EACH(QUORVEX_LIBPQ_FUNCTIONS)
};

/// Opens the library file and finds every function; nullptr and why, naming the package,
/// when the library is missing or lacks one.
std::unique_ptr<Libpq> openLibpq(const char* file, std::string& problem);

/// libpq, opened once on first use and kept; throws StoreError naming the package without it.
const Libpq& libpq();

}  // namespace quorvex
