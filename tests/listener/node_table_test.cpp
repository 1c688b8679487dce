// The node table: the lowest free number first, each address its share, numbers given back.
#include "listener/node_table.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(NodeTable, GivesTheLowestFreeNumberAndKeepsEachAddressToItsShare) {
  NodeTable table(5, 2);
  struct Step {
    char op;  // 'a' admit and add as pid, 'r' remove pid
    pid_t pid;
    const char* address;
    int expected;  // admit: the number (0 full, -1 address share); remove: the number freed
  } steps[] = {
      {'a', 101, "127.0.0.1", 1}, {'a', 102, "127.0.0.2", 2}, {'a', 103, "127.0.0.1", 3},
      {'a', 0, "127.0.0.1", -1},  {'a', 104, "127.0.0.3", 4}, {'r', 102, "", 2},
      {'r', 101, "", 1},          {'a', 105, "127.0.0.1", 1}, {'a', 106, "127.0.0.4", 2},
      {'a', 107, "127.0.0.5", 5}, {'a', 0, "127.0.0.6", 0},   {'r', 107, "", 5},
      {'r', 104, "", 4},          {'r', 103, "", 3},          {'a', 108, "127.0.0.6", 3},
      {'r', 999, "", 0},          {'a', 109, "127.0.0.1", 4}, {'r', 105, "", 1},
      {'a', 110, "127.0.0.1", 1}, {'a', 0, "127.0.0.1", -1},  {'a', 111, "127.0.0.7", 5},
  };
  for (const Step& step : steps) {
    if (step.op == 'a') {
      int number = table.admit(step.address);
      EXPECT_EQ(number, step.expected) << "pid " << step.pid;
      if (number > 0) table.add(number, step.pid, step.address);
    } else {
      EXPECT_EQ(table.remove(step.pid).number, step.expected) << "pid " << step.pid;
    }
  }
  EXPECT_EQ(table.busy(), 5);
}

TEST(NodeTable, AFullBoardOfTenThousandReusesEveryNumber) {
  NodeTable table(10000, 10000);
  for (pid_t pid = 1; pid <= 10000; ++pid) {
    int number = table.admit("127.0.0.1");
    ASSERT_EQ(number, pid);
    table.add(number, pid, "127.0.0.1");
  }
  EXPECT_EQ(table.admit("127.0.0.1"), 0);
  for (pid_t pid = 2; pid <= 10000; pid += 2) table.remove(pid);  // the even numbers free
  for (int expected = 2; expected <= 10000; expected += 2) {
    int number = table.admit("127.0.0.2");
    ASSERT_EQ(number, expected);
    table.add(number, 20000 + expected, "127.0.0.2");
  }
  EXPECT_EQ(table.admit("127.0.0.1"), 0);
}

}  // namespace
}  // namespace quorvex
