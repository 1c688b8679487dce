/*
 * Feeds pieces of a ZMODEM receiver's answers to ReceiverReplies and checks its two verdicts,
 * cancelled and skipped. The judge has to remember its place between feeds, because a cancel or a
 * header may be cut anywhere.
 */
#include "transfer/receiver_replies.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex {
namespace {

struct RepliesCase {
  const char* name;
  // Fed one after the other to a single judge, so a chunk boundary can be put inside a sequence.
  std::vector<std::string> chunks;
  bool cancelled;
  bool skipped;
};

class ReceiverRepliesTest : public ::testing::TestWithParam<RepliesCase> {};

TEST_P(ReceiverRepliesTest, Judges) {
  ReceiverReplies replies;
  for (const std::string& chunk : GetParam().chunks) replies.feed(chunk);
  EXPECT_EQ(replies.cancelled(), GetParam().cancelled);
  EXPECT_EQ(replies.skipped(), GetParam().skipped);
}

// Broken after \x18 because "B0" would otherwise be read as more hex digits of the escape.
const std::string kRinit =
    "**\x18"
    "B0100000023be50\r\n\x11";

// Five CANs in a row make a cancel, even when they arrive as 2, 1 and 2. Four, an "a" and four
// more do not, since the other byte starts the count again. A header beginning B05 means skipped,
// while B03 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverRepliesTest,
    ::testing::Values(
        RepliesCase{"Headers",
                    {kRinit,
                     "**\x18"
                     "B0300000000"},
                    false,
                    false},
        RepliesCase{
            "CancelSequence", {kRinit, std::string(8, '\x18') + std::string(8, '\b')}, true, false},
        RepliesCase{"CancelSplit", {"\x18\x18", "\x18", "\x18\x18"}, true, false},
        // ZDLE is CAN too: escapes and short runs broken by other bytes are no cancel.
        RepliesCase{"ShortRuns",
                    {"\x18\x18\x18\x18"
                     "a",
                     "\x18\x18\x18\x18"},
                    false,
                    false},
        RepliesCase{"Skip",
                    {"**\x18"
                     "B0500000000"},
                    false,
                    true},
        RepliesCase{"SkipSplit", {"**\x18", "B", "0", "5000000"}, false, true}),
    [](const ::testing::TestParamInfo<RepliesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex
