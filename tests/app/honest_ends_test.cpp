// How a visit ends when something outside the module goes wrong: the caller's screen gone,
// the trace unwritable, a failure message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "visit/visit_exit_status.h"

namespace quorvex {
namespace {

using testing::readWholeFile;
using testing::runQuorvex;
using testing::splitLines;
using testing::TempDir;

const std::string kSamples = std::string(QUORVEX_SOURCE_DIR) + "/samples/";

std::vector<std::string> sampleVisit(const std::string& keys, const std::string& trace,
                                     const TempDir& dir) {
  return {"--display-dir", kSamples + "display",    "--module", kSamples + "QUORVEX.EXE",
          "--input",       dir.write("keys", keys), "--trace",  trace};
}

TEST(HonestEnds, AScreenThatIsGoneIsAHangupNotSigpipe) {
  TempDir dir;
  const std::string trace = dir.slash() + "trace";
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  close(screen[0]);  // the reader is gone before the first byte: quorvex ... | head -c0
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(screen[1], 1);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    testing::execProgram(QUORVEX_BINARY, sampleVisit("4\n\nQ\n", trace, dir));
  }
  close(screen[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> lines = splitLines(readWholeFile(trace));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "hangup");
}

TEST(HonestEnds, AnUnwritableTraceIsReported) {
  TempDir dir;
  std::string out, err;
  EXPECT_EQ(runQuorvex(sampleVisit("Q\n", "/dev/full", dir), out, err), 1);
  EXPECT_NE(err.find("--trace"), std::string::npos) << err;
}

TEST(HonestEnds, AFailureMessagePointsAtTheCheck) {
  TempDir dir;
  const std::string trace = dir.slash() + "trace";
  std::string out, err;
  // Bulletin 9 does not exist, which the menu answers without ending the run.
  EXPECT_EQ(runQuorvex(sampleVisit("9\n\nQ\n", trace, dir), out, err), 0);
  EXPECT_EQ(err, "");
  std::vector<std::string> broken = sampleVisit("\n", trace, dir);
  broken.insert(broken.end(), {"--", "-X"});
  EXPECT_EQ(runQuorvex(broken, out, err), 0);
  EXPECT_EQ(err, kCheckHint);
}

}  // namespace
}  // namespace quorvex
