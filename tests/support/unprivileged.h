// Cases that depend on file permissions: root reads every file whatever its mode, so when the
// tests run as root (as in CI) such a case runs as the user nobody instead of skipping.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::testing {

/// Why permission-dependent cases cannot run here (a reason for GTEST_SKIP), or nothing when
/// they can: the tests run unprivileged already, or as root with the user nobody to drop to.
std::optional<std::string> whyNotUnprivileged();

/// In a forked child: becomes the user whyNotUnprivileged() found, when the tests run as root.
/// Async-signal-safe; false when it fails or whyNotUnprivileged() was not asked first.
bool becomeUnprivileged();

/// A copy of the quorvex binary that the unprivileged user can run (the build folder may be
/// closed to others), in a world-readable temporary directory made once per test program.
const std::string& unprivilegedQuorvex();

/// runQuorvex as the unprivileged user: the files it names must be reachable by others (a
/// TempDir and what it writes are). Status 126 when privileges could not be dropped.
int runQuorvexUnprivileged(const std::vector<std::string>& arguments, std::string& out,
                           std::string& err);

/// Runs body in a child process as the unprivileged user and gives back the text it returned;
/// nothing when privileges could not be dropped or the child died.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body);

}  // namespace quorvex::testing
