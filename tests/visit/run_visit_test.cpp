// The one visit runner: limits and typed-ahead keys before the hooks, the hooks around the
// module, the closing reset and the trace after it, however the visit ends.
#include "visit/run_visit.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "caller/line_caller.h"
#include "support/captured_stream.h"
#include "support/memory_file_system.h"
#include "support/memory_line.h"
#include "support/test_support.h"

namespace quorvex {
namespace {

using testing::CapturedStream;
using testing::MemoryLine;
using testing::readWholeFile;
using testing::TempDir;

/// A board whose menu prompt takes Q to quit.
MemoryFileSystem board() {
  MemoryFileSystem files;
  files.addFile("/bbs/QUORVEX.INI",
                "[General]\r\nShowFile=MENU\r\n"
                "[PromptColor]\r\nMenu=Command?\r\nMenuNX=nx\r\nAuto=auto\r\nAutoNX=anx\r\n"
                "[PromptMono]\r\nMenu=mono\r\nMenuNX=nx\r\nAuto=auto\r\nAutoNX=anx\r\n");
  files.addFile("/dsp/MENU.ANS", "menu\r\n");
  return files;
}

/// Fails every read, as a host out of memory would.
struct FailingFiles : MemoryFileSystem {
  std::optional<std::string> readFile(std::string_view) override {
    throw std::runtime_error("no memory left");
  }
};

/// A colour caller's visit to board(), its trace written to a file the runner closes.
struct TracedSetup {
  TracedSetup() {
    setup.hostData.displayDirectory = "/dsp/";
    setup.hostData.user.userFlags = kColourTerminal;
    setup.moduleArgv = {"/bbs/QUORVEX.EXE"};
    setup.trace.file = std::fopen(traceFile.c_str(), "w");
  }
  ~TracedSetup() { setup.trace.close(); }
  std::string trace() const { return readWholeFile(traceFile); }

  TempDir directory;
  std::string traceFile = directory.path + "/trace";
  VisitSetup setup;
};

/// A caller's visit to board() ready to run: their keys on a line that stays open unless told.
struct BoardVisit : TracedSetup {
  explicit BoardVisit(std::deque<std::string> keys = {}, bool lineStaysOpen = true) {
    line.incoming = std::move(keys);
    line.closeAtEnd = !lineStaysOpen;
  }
  /// The caller is built when the visit runs, with the limits the test set up.
  CallEnd run() {
    LineCaller caller(line, setup.cp437, callerLimits(setup));
    return runVisit(caller, files, setup);
  }

  MemoryFileSystem files = board();
  MemoryLine line;
};

/// What a caller who quits at once is sent, with or without the closing reset.
std::string quitVisit(bool colour, bool closingReset) {
  BoardVisit visit({"Q\r"});
  if (!colour) visit.setup.hostData.user.userFlags = 0;
  visit.setup.closingReset = closingReset;
  EXPECT_EQ(visit.run(), CallEnd::Quit);
  return visit.line.written;
}

/// Notes what the runner asked of it, and what the caller had typed when it was asked.
struct RecordingHooks : VisitHooks {
  bool beforeVisit(LineCaller& caller, VisitSetup&) override {
    events.push_back("before");
    if (readsName) name = caller.readLine(10, 0);
    if (hangsUp) throw CallerHangup{};
    return letIn;
  }
  void afterVisit(CallEnd end) override { ends.push_back(end); }

  bool letIn = true;
  bool hangsUp = false;
  bool readsName = false;
  std::string name;
  std::vector<std::string> events;
  std::vector<CallEnd> ends;
};

TEST(RunVisit, TheAfterHookHearsOnceHowEveryVisitEnded) {
  volatile sig_atomic_t stop = 1;
  struct Case {
    const char* name;
    std::deque<std::string> keys;
    bool lineStaysOpen;
    void (*limit)(VisitSetup&, const volatile sig_atomic_t*);
    CallEnd end;
    const char* told;  // what the caller reads at the end, if anything of the host's own
  } cases[] = {
      {"quit", {"Q\r"}, true, [](VisitSetup&, const volatile sig_atomic_t*) {}, CallEnd::Quit, ""},
      {"line dropped",
       {},
       false,
       [](VisitSetup&, const volatile sig_atomic_t*) {},
       CallEnd::Hangup,
       ""},
      {"idle",
       {},
       true,
       [](VisitSetup& s, const volatile sig_atomic_t*) {
         s.idleLimit = std::chrono::milliseconds(20);
       },
       CallEnd::Idle,
       kIdleDisconnect},
      {"board going down",
       {},
       true,
       [](VisitSetup& s, const volatile sig_atomic_t* flag) { s.stopRequested = flag; },
       CallEnd::Shutdown,
       kGoingDown},
      {"time up",
       {},
       true,
       [](VisitSetup& s, const volatile sig_atomic_t*) {
         s.timeLimit = Clock::now() + std::chrono::milliseconds(20);
       },
       CallEnd::TimeUp,
       kTimeUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardVisit visit(c.keys, c.lineStaysOpen);
    VisitSetup& setup = visit.setup;
    const std::string& written = visit.line.written;
    c.limit(setup, &stop);
    RecordingHooks hooks;
    setup.hooks = {&hooks};
    EXPECT_EQ(visit.run(), c.end);
    EXPECT_EQ(hooks.events, std::vector<std::string>{"before"});
    EXPECT_EQ(hooks.ends, std::vector<CallEnd>{c.end});
    EXPECT_NE(written.find(c.told), std::string::npos) << written;
    EXPECT_EQ(setup.trace.file, nullptr) << "the trace is closed";
    EXPECT_NE(visit.trace().find("menu 5 \"MENU\""), std::string::npos) << visit.trace();
    // A caller still there gets the colour reset on a row of its own; a line gone, nothing.
    bool reset = written.ends_with("\x1b[0m\r\n");
    EXPECT_EQ(reset, c.lineStaysOpen) << written;
  }
}

TEST(RunVisit, ACallerNotLetInNeverReachesTheModule) {
  struct Case {
    const char* name;
    bool letIn;
    bool hangsUp;
  } cases[] = {
      {"refused at the login", false, false},
      {"gone at the login", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardVisit visit;
    VisitSetup& setup = visit.setup;
    RecordingHooks hooks;
    hooks.letIn = c.letIn;
    hooks.hangsUp = c.hangsUp;
    setup.hooks = {&hooks};
    EXPECT_EQ(visit.run(), CallEnd::Unvisited);
    EXPECT_TRUE(hooks.ends.empty()) << "nothing to record";
    EXPECT_EQ(visit.trace(), "");
    EXPECT_EQ(visit.line.written, "") << "no closing reset for a caller who never visited";
    EXPECT_EQ(setup.trace.file, nullptr);
  }
}

/// Notes its name in a log shared with other hooks each time it is asked.
struct NamedHooks : VisitHooks {
  NamedHooks(std::string name, std::vector<std::string>& log, bool letIn)
      : name(std::move(name)), log(log), letIn(letIn) {}
  bool beforeVisit(LineCaller&, VisitSetup&) override {
    log.push_back(name + " before");
    return letIn;
  }
  void afterVisit(CallEnd) override { log.push_back(name + " after"); }

  std::string name;
  std::vector<std::string>& log;
  bool letIn;
};

TEST(RunVisit, HooksNestAroundTheVisit) {
  struct Case {
    const char* name;
    bool loginLetsIn;
    CallEnd end;
    std::vector<std::string> log;
  } cases[] = {
      {"let in", true, CallEnd::Quit, {"login before", "node before", "node after", "login after"}},
      {"refused at the login", false, CallEnd::Unvisited, {"login before"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardVisit visit({"Q\r"});
    std::vector<std::string> log;
    NamedHooks login("login", log, c.loginLetsIn), node("node", log, true);
    visit.setup.hooks = {&login, &node};
    EXPECT_EQ(visit.run(), c.end);
    EXPECT_EQ(log, c.log);
  }
}

TEST(RunVisit, KeysTypedBeforeTheVisitReachTheHookFirst) {
  BoardVisit visit({"Q\r"});
  VisitSetup& setup = visit.setup;
  setup.typedAhead = "alice\r";  // typed during the colour question
  RecordingHooks hooks;
  hooks.readsName = true;
  setup.hooks = {&hooks};
  EXPECT_EQ(visit.run(), CallEnd::Quit);
  EXPECT_EQ(hooks.name, "alice");
}

TEST(RunVisit, AFailureInsideTheHostIsReportedAndStillRecorded) {
  FailingFiles files;
  MemoryLine line;
  line.closeAtEnd = false;
  LineCaller caller(line, false);
  CapturedStream errors;
  TracedSetup traced;
  VisitSetup& setup = traced.setup;
  setup.errors = errors.file;
  RecordingHooks hooks;
  setup.hooks = {&hooks};
  EXPECT_EQ(runVisit(caller, files, setup), CallEnd::Failure);
  EXPECT_EQ(hooks.ends, std::vector<CallEnd>{CallEnd::Failure});
  EXPECT_EQ(errors.text(), "quorvex: the host failed: no memory left\n");
}

TEST(RunVisit, TheClosingResetFollowsTheCallersColour) {
  struct Case {
    const char* name;
    bool colour;
    const char* tail;
  } cases[] = {
      {"colour", true, "\x1b[0m\r\n"},
      {"monochrome", false, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without it (the raw terminal does it as it is put back) the screen ends as the module left
    // it.
    EXPECT_EQ(quitVisit(c.colour, true), quitVisit(c.colour, false) + c.tail);
  }
}

}  // namespace
}  // namespace quorvex
