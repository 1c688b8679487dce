#include <gtest/gtest.h>

#include "host/file_system.h"

namespace quorvex {
namespace {

TEST(DosNameMatches, PlaceholderUntilTestsLand) { EXPECT_TRUE(dosNameMatches("BLT-*.A*", "blt-7.ans")); }

}  // namespace
}  // namespace quorvex
