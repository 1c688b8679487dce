// The libraries only some forms need are opened on first use: a run that needs none of them
// maps none, each one found has every function the program calls, and a board without one
// learns which package to install, not a loader crash.
#include "runtime/runtime_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/libpq_library.h"
#include "accounts/sodium_library.h"
#include "accounts/sqlite_library.h"
#include "ssh/libssh_library.h"
#include "support/test_support.h"
#include "telnet/libtelnet_library.h"
#include "web/web_tls.h"

namespace quorvex {
namespace {

TEST(RuntimeLibrary, UnusableLibraryIsRefusedNamingThePackage) {
  struct Case {
    const char* file;
    const char* reason;  // part of the loader's own words, kept after ours
  };
  const std::vector<Case> cases = {
      {"libpq-not-installed.so.5", "libpq-not-installed.so.5"},
      {"libc.so.6", "PQconninfoParse"},  // opens, but is not libpq
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(openLibpq(c.file, problem), nullptr) << c.file;
    EXPECT_EQ(problem.rfind(std::string("a PostgreSQL user base needs ") + c.file +
                                " (Debian package libpq5): ",
                            0),
              0u)
        << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

TEST(RuntimeLibrary, EachInstalledLibraryHasEveryFunctionCalled) {
  std::string problem;
  EXPECT_NE(openLibpq(kLibpqFile, problem), nullptr) << problem;
  EXPECT_NE(openSqlite(kSqliteFile, problem), nullptr) << problem;
  EXPECT_NE(openSodium(kSodiumFile, problem), nullptr) << problem;
  EXPECT_NE(openLibtelnet(kLibtelnetFile, problem), nullptr) << problem;
  EXPECT_NE(openLibssh(kLibsshFile, problem), nullptr) << problem;
}

TEST(RuntimeLibrary, TlsPluginIsFoundBesideTheProgramAndLoadsWithItsOpenSsl) {
  // This test program lies elsewhere; the program's plug-in is found from the program's place.
  std::string problem;
  std::string program = QUORVEX_BINARY;
  std::string plugin = program.substr(0, program.rfind('/') + 1) + kTlsPluginFile;
  void* handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, kTlsPluginEntry), nullptr) << dlerror();
  dlclose(handle);
}

TEST(RuntimeLibrary, ProgramWithoutItsTlsPluginSaysWhereItBelongs) {
  testing::TempDir dir;
  const std::string program = dir.slash() + "bin/quorvex";
  std::string out, err;
  ASSERT_EQ(testing::runProgram("/usr/bin/install", {"-D", QUORVEX_BINARY, program}, out, err), 0)
      << err;
  const std::string key = dir.write("board.key", "");
  EXPECT_EQ(
      testing::runProgram(
          program, {"--listen-web", "127.0.0.1:0", "--tls-cert", key, "--tls-key", key}, out, err),
      1);
  EXPECT_NE(err.find("quorvex: --tls-cert needs " + dir.slash() + "bin/"), std::string::npos)
      << err;
  EXPECT_NE(err.find("quorvex_tls.so (make install puts it there)"), std::string::npos) << err;
}

TEST(RuntimeLibrary, ProgramStartsWithoutAny) {
  // The dynamic loader lists what it maps at start-up and stops there.
  std::string out, err;
  ASSERT_EQ(
      testing::runProgram("/usr/bin/env", {"LD_TRACE_LOADED_OBJECTS=1", QUORVEX_BINARY}, out, err),
      0)
      << err;
  EXPECT_NE(out.find("libc.so"), std::string::npos) << out;
  for (const char* library :
       {"libpq", "libsqlite3", "libsodium", "libtelnet", "libssh", "libgssapi", "libkrb5",
        "libz.so", "libssl", "libcrypto", "quorvex_tls"}) {
    EXPECT_EQ(out.find(library), std::string::npos) << library << " in\n" << out;
  }
}

}  // namespace
}  // namespace quorvex
