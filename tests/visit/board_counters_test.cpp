// The board's counters: one set, in memory every node forked after them shares.
#include "visit/board_counters.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvex {
namespace {

// Memory that was merely copied by fork would leave the parent's counts at 0. Four children adding
// one each must give 4 for both counters, with the untouched one still 0.
TEST(SharedBoardCounters, WhatAForkedNodeCountsTheListenerSees) {
  SharedBoardCounters shared;
  ASSERT_NE(shared.counters(), nullptr);
  constexpr int kNodes = 4;
  for (int i = 0; i < kNodes; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ++shared.counters()->downloads;
      ++shared.counters()->loginsAccepted;
      // Ends the child at once, so it neither forks further nodes nor runs the remaining tests.
      _exit(0);
    }
  }
  // Every child has to be finished before the totals are read.
  for (int i = 0; i < kNodes; ++i) {
    int status = 0;
    ASSERT_GT(wait(&status), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(shared.counters()->downloads, static_cast<uint64_t>(kNodes));
  EXPECT_EQ(shared.counters()->loginsAccepted, static_cast<uint64_t>(kNodes));
  EXPECT_EQ(shared.counters()->loginsRefused, 0u);
}

TEST(SharedBoardCounters, EachListenerHasItsOwn) {
  SharedBoardCounters first, second;
  ASSERT_NE(first.counters(), nullptr);
  ASSERT_NE(second.counters(), nullptr);
  ++first.counters()->downloads;
  EXPECT_EQ(second.counters()->downloads, 0u);
}

}  // namespace
}  // namespace quorvex
