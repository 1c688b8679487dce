// Passwords are stored as libsodium hash strings only, checked against them, and hashed in
// one of a fixed number of slots shared by every process.
#include "accounts/password.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::TempDir;

constexpr std::chrono::seconds kGenerous(10);

TEST(Password, HashIsASodiumStringThatOnlyThePasswordMatches) {
  TempDir dir;
  HashLimiter limiter(dir.path + "/slots", 2);
  std::optional<std::string> hash =
      hashPassword("correct horse", limiter, Clock::now() + kGenerous);
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->starts_with("$argon2id$")) << *hash;
  EXPECT_EQ(hash->find("correct horse"), std::string::npos);
  EXPECT_NE(*hashPassword("correct horse", limiter, Clock::now() + kGenerous), *hash)
      << "hashes are salted";
  for (auto [typed, expected] : std::vector<std::pair<std::string, PasswordCheck>>{
           {"correct horse", PasswordCheck::Match},
           {"Correct horse", PasswordCheck::Mismatch},
           {"correct horse ", PasswordCheck::Mismatch},
           {"", PasswordCheck::Mismatch},
           {std::string(129, 'x'), PasswordCheck::Mismatch},
       }) {
    EXPECT_EQ(verifyPassword(*hash, typed, limiter, Clock::now() + kGenerous), expected) << typed;
  }
  EXPECT_EQ(verifyPassword("not a hash", "correct horse", limiter, Clock::now() + kGenerous),
            PasswordCheck::Mismatch);
}

TEST(Password, NewPasswordHasSixTo128Characters) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"12345", false},
      {"123456", true},
      {std::string(128, 'p'), true},
      {std::string(129, 'p'), false},
      {"with blanks and \xc3\xa9", true},
  };
  for (const auto& [password, allowed] : cases) {
    std::optional<std::string> problem = newPasswordProblem(password);
    EXPECT_EQ(!problem, allowed) << password.size() << " bytes";
    if (problem && !password.empty()) {
      EXPECT_EQ(problem->find(password), std::string::npos);
    }
  }
}

/// A child process that holds every slot of directory until killed; its pid.
pid_t holdAllSlots(const std::string& directory, unsigned slots) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    HashLimiter limiter(directory, slots);
    std::vector<HashLimiter::Slot> held;
    for (unsigned i = 0; i < slots; ++i) {
      std::optional<HashLimiter::Slot> slot = limiter.acquire(Clock::now() + kGenerous);
      if (!slot) _exit(1);
      held.push_back(std::move(*slot));
    }
    if (write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte;
  bool holding = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return holding ? child : -1;
}

TEST(HashLimiter, AtMostItsSlotsAtOnceAcrossProcessesAndADeadHoldersSlotIsFree) {
  TempDir dir;
  const std::string slots = dir.path + "/slots";
  pid_t holder = holdAllSlots(slots, 2);
  ASSERT_GT(holder, 0);
  HashLimiter limiter(slots, 2);
  EXPECT_FALSE(limiter.acquire(Clock::now() + std::chrono::milliseconds(100)))
      << "a third hash ran beside two";
  EXPECT_FALSE(hashPassword("secret", limiter, Clock::now() + std::chrono::milliseconds(100)));

  // A node killed mid-hash gives its slots back.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  std::optional<HashLimiter::Slot> first = limiter.acquire(Clock::now() + kGenerous);
  std::optional<HashLimiter::Slot> second = limiter.acquire(Clock::now() + kGenerous);
  EXPECT_TRUE(first && second);
  EXPECT_FALSE(limiter.acquire(Clock::now()));
  first.reset();
  EXPECT_TRUE(limiter.acquire(Clock::now() + kGenerous)) << "a released slot is free";
}

TEST(HashLimiter, UnusableDirectoryIsReportedNotIgnored) {
  TempDir dir;
  std::string file = dir.write("plain-file", "x");
  HashLimiter limiter(file + "/slots", 1);
  EXPECT_THROW(limiter.acquire(Clock::now() + kGenerous), std::runtime_error);
}

}  // namespace
}  // namespace quorvex
