// The download flow every sender shares: logged, counted, a hangup ending the visit.
#include "visit/download_flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/real_file_system.h"
#include "support/memory_line.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::MemoryLine;

// One report makes one log line even when the text is hostile to that: a quote in the handle gains
// a backslash, and a newline in the path becomes the two characters \n. The detail follows the
// result in parentheses, and an empty one leaves no parentheses behind.
TEST(TransferLogTest, NamesEverythingAndQuotesText) {
  TransferReport report;
  report.outcome = TransferOutcome::Sent;
  report.bytes = 65536;
  EXPECT_EQ(formatTransferLog("Bob \"B\"", "/bbs/display/BLT-1.ANS", report).text(),
            "download handle \"Bob \\\"B\\\"\" file \"/bbs/display/BLT-1.ANS\" bytes 65536 "
            "result sent");
  report.outcome = TransferOutcome::Failed;
  report.bytes = 0;
  report.detail = "sz exit status 128";
  EXPECT_EQ(formatTransferLog("x", "/a\nb", report).text(),
            "download handle \"x\" file \"/a\\nb\" bytes 0 result failed (sz exit status 128)");
}

/// A display directory with one bulletin.
struct Board {
  // The file is written first because realpath gives null for a path that does not exist, and a
  // string cannot be built from null. The buffer it returns is malloc'ed, so it is copied and then
  // freed.
  Board() {
    root.write("display/BLT-1.ANS", "hello");
    char* real = realpath((root.path + "/display/BLT-1.ANS").c_str(), nullptr);
    bulletin = real;
    free(real);
  }
  testing::TempDir root;
  std::string bulletin;  // its real path, as the log names it
};

struct FlowCase {
  const char* name;
  TransferOutcome outcome;
  int stopDuringTransfer;  // the board goes down while the file moves
  bool hangsUp;            // the visit ends (CallerHangup)
  uint64_t counted;
  const char* notice;  // given back when the visit goes on
};

TEST(DownloadFlow, LogsCountsAndEndsTheVisitOnAHangup) {
  const FlowCase cases[] = {
      {"sent", TransferOutcome::Sent, 0, false, 1, "moved"},
      {"cancelled", TransferOutcome::Cancelled, 0, false, 0, "moved"},
      {"failed", TransferOutcome::Failed, 0, false, 0, "moved"},
      {"hung up", TransferOutcome::HungUp, 0, true, 0, ""},
      // Sent, yet the board went down meanwhile: the visit ends as a shutdown, uncounted.
      {"board going down", TransferOutcome::Sent, 1, true, 0, ""},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    MemoryLine line;
    // Declared before the caller, which keeps a pointer to it and reads it later.
    volatile sig_atomic_t stop = 0;
    LineCaller caller(line, false, {.stopRequested = &stop});
    BoardCounters counters;
    std::vector<std::string> logged;
    std::vector<std::string> moved;
    // The flow wraps the sender below: the caller, handle, log and counters are bound here, so
    // send() needs just the opened file.
    FileSender send = downloadFlow(
        {caller, "bob", [&logged](const LogText& text) { logged.push_back(text.text()); },
         &counters},
        [&](LineCaller& to, OpenFile& file, const std::string& name) -> SenderReport {
          EXPECT_EQ(&to, &caller);
          moved.push_back(name + "=" + file.readAll().value_or("unread"));
          // Raised while the sender is still running, so the flow can notice it only once the
          // transfer has come back with its outcome.
          stop = static_cast<sig_atomic_t>(c.stopDuringTransfer);
          return {{c.outcome, c.outcome == TransferOutcome::Sent ? 5u : 0u, ""}, "moved"};
        });
    RealFileSystem files;
    std::string display = board.root.path + "/display/";
    // Asked for in lower case, yet the sender must be given the name as it stands on disk,
    // BLT-1.ANS.
    InsideFile file = files.openInside(display, display + "blt-1.ans");
    ASSERT_EQ(file.kind, InsideFile::Opened);
    std::string notice;
    bool hungUp = false;
    try {
      // When this throws, the assignment never happens and notice stays empty.
      notice = send(file);
    } catch (const CallerHangup&) {
      hungUp = true;
    }
    EXPECT_EQ(hungUp, c.hangsUp);
    EXPECT_EQ(counters.downloads, c.counted);
    if (!c.hangsUp) {
      EXPECT_EQ(notice, c.notice);
    }
    EXPECT_EQ(moved, std::vector<std::string>{"BLT-1.ANS=hello"});
    TransferReport report{c.outcome, c.outcome == TransferOutcome::Sent ? 5u : 0u, ""};
    // Expected in every case, so the line must be logged before CallerHangup leaves the flow. With
    // the board going down it still reads as sent with 5 bytes, the length of "hello", though
    // nothing is counted.
    EXPECT_EQ(logged, std::vector{formatTransferLog("bob", board.bulletin, report).text()});
    if (c.stopDuringTransfer) {
      EXPECT_EQ(caller.cause(), HangupCause::Shutdown);
      EXPECT_NE(line.written.find(kGoingDown), std::string::npos) << line.written;
    }
  }
}

}  // namespace
}  // namespace quorvex
