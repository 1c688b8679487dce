// The download flow every sender shares: confined, logged, counted, a hangup ending the visit.
#include "visit/download_flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "support/memory_line.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::MemoryLine;

TEST(TransferLogTest, NamesEverythingAndQuotesText) {
  TransferReport report;
  report.outcome = TransferOutcome::Sent;
  report.bytes = 65536;
  EXPECT_EQ(formatTransferLog(3, "Bob \"B\"", "/bbs/display/BLT-1.ANS", report),
            "download node 3 handle \"Bob \\\"B\\\"\" file \"/bbs/display/BLT-1.ANS\" bytes 65536 "
            "result sent");
  report.outcome = TransferOutcome::Failed;
  report.bytes = 0;
  report.detail = "sz exit status 128";
  EXPECT_EQ(
      formatTransferLog(1, "x", "/a\nb", report),
      "download node 1 handle \"x\" file \"/a\\x0ab\" bytes 0 result failed (sz exit status 128)");
}

/// A display directory with one bulletin, and a secret beside it reached by a link.
struct Board {
  Board() {
    root.write("display/BLT-1.ANS", "hello");
    std::string secret = root.write("secret.txt", "password\n");
    EXPECT_EQ(symlink(secret.c_str(), (root.path + "/display/OUT.ANS").c_str()), 0);
    char* real = realpath((root.path + "/display/BLT-1.ANS").c_str(), nullptr);
    bulletin = real;
    free(real);
  }
  testing::TempDir root;
  std::string bulletin;  // its real path, as a sender is given it
};

struct FlowCase {
  const char* name;
  const char* file;  // as the module names it, after the display directory
  TransferOutcome outcome;
  int stopDuringTransfer;  // the board goes down while the file moves
  bool moved;              // the sender was asked to move the file
  bool hangsUp;            // the visit ends (CallerHangup)
  uint64_t counted;
  const char* notice;  // given back when the visit goes on
};

TEST(DownloadFlow, ConfinesLogsCountsAndEndsTheVisitOnAHangup) {
  const FlowCase cases[] = {
      {"sent", "blt-1.ans", TransferOutcome::Sent, 0, true, false, 1, "moved"},
      {"cancelled", "BLT-1.ANS", TransferOutcome::Cancelled, 0, true, false, 0, "moved"},
      {"failed", "BLT-1.ANS", TransferOutcome::Failed, 0, true, false, 0, "moved"},
      {"hung up", "BLT-1.ANS", TransferOutcome::HungUp, 0, true, true, 0, ""},
      // Sent, yet the board went down meanwhile: the visit ends as a shutdown, uncounted.
      {"board going down", "BLT-1.ANS", TransferOutcome::Sent, 1, true, true, 0, ""},
      {"link leading out", "OUT.ANS", TransferOutcome::Sent, 0, false, false, 0,
       "That file cannot be sent."},
      {"missing", "NONE.ANS", TransferOutcome::Sent, 0, false, false, 0,
       "That file cannot be sent."},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    MemoryLine line;
    LineCaller caller(line, false);
    volatile sig_atomic_t stop = 0;
    caller.stopRequested = &stop;
    BoardCounters counters;
    std::vector<std::string> logged;
    std::vector<std::string> moved;
    FileSender send = downloadFlow(
        {caller, board.root.path + "/display/", 3, "bob",
         [&logged](const std::string& text) { logged.push_back(text); }, &counters},
        [&](LineCaller& to, const std::string& file) -> SenderReport {
          EXPECT_EQ(&to, &caller);
          moved.push_back(file);
          stop = static_cast<sig_atomic_t>(c.stopDuringTransfer);
          return {{c.outcome, c.outcome == TransferOutcome::Sent ? 5u : 0u, ""}, "moved"};
        });
    std::string path = board.root.path + "/display/" + c.file;
    std::string notice;
    bool hungUp = false;
    try {
      notice = send(path);
    } catch (const CallerHangup&) {
      hungUp = true;
    }
    EXPECT_EQ(hungUp, c.hangsUp);
    EXPECT_EQ(counters.downloads, c.counted);
    if (!c.hangsUp) {
      EXPECT_EQ(notice, c.notice);
    }
    ASSERT_EQ(logged.size(), 1u);
    if (!c.moved) {
      EXPECT_TRUE(moved.empty());
      EXPECT_EQ(logged[0].rfind("download refused on node 3: download of ", 0), 0u) << logged[0];
      continue;
    }
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], board.bulletin);
    TransferReport report{c.outcome, c.outcome == TransferOutcome::Sent ? 5u : 0u, ""};
    EXPECT_EQ(logged[0], formatTransferLog(3, "bob", board.bulletin, report));
    if (c.stopDuringTransfer) {
      EXPECT_EQ(caller.cause, HangupCause::Shutdown);
      EXPECT_NE(line.written.find(kGoingDown), std::string::npos) << line.written;
    }
  }
}

}  // namespace
}  // namespace quorvex
