#include "node/node.h"

#include <signal.h>
#include <unistd.h>

#include "caller/colour_question.h"
#include "caller/line_caller.h"
#include "host/real_file_system.h"
#include "login/account_session.h"
#include "node/node_endings.h"
#include "node/node_records.h"
#include "telnet/telnet_line.h"
#include "telnet/terminal_charset.h"
#include "transfer/zmodem_sender.h"
#include "visit/board_counters.h"
#include "visit/stop_signal.h"
#include "visit/visit_setup.h"

namespace quorvex {
namespace {

/// The sysop's reach into this node's call, through the listener's record of the node.
class NodeSysopLink final : public SysopLink {
 public:
  NodeSysopLink(SharedNodeRecords& records, int number) : records_(records), number_(number) {}

  void keyed() override { records_.keyed(number_); }
  bool hangupAsked() override { return records_.hangupAsked(number_); }
  std::vector<std::string> messages() override { return records_.takeMessages(number_, seen_); }

 private:
  SharedNodeRecords& records_;
  int number_;
  uint32_t seen_ = 0;  // the messages posted so far that this call has shown
};

/// The node's own part around a visit, once the caller is in (after the login with
/// --users): the caller's downloads and trace; afterwards the ending noted for the listener,
/// before the visit is recorded, which may still hold the node at shutdown.
struct NodePart : VisitHooks {
  NodePart(const NodeVisit& visit, const VisitSettings& settings, const AccountSession* account)
      : visit(visit), settings(settings), account(account) {}

  bool beforeVisit(LineCaller& caller, VisitSetup& setup) override {
    if (SharedNodeRecords* records = visit.shares.records) {
      records->authenticate(visit.number, account ? account->handle() : std::string());
    }
    if (visit.fileSender) {
      setup.sendFile = visit.fileSender(caller, account ? account->handle() : std::string());
    }
    // The per-node trace, written afresh each time the node is used.
    if (std::optional<std::string> error = openTrace(setup.trace, settings.trace, visit.number)) {
      std::fprintf(stderr, "quorvex: node %d: %s\n", visit.number, error->c_str());
    }
    return true;
  }

  void afterVisit(CallEnd end) override {
    if (visit.shares.endings != nullptr) visit.shares.endings->note(visit.number, nodeStatus(end));
  }

  const NodeVisit& visit;
  const VisitSettings& settings;
  const AccountSession* account;  // the caller's login, when there is one
};

}  // namespace

const volatile sig_atomic_t* listenForShutdown() {
  signal(SIGCHLD, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  return stopOnSignals({SIGTERM, SIGINT});
}

int nodeStatus(CallEnd end) {
  switch (end) {
    case CallEnd::Unvisited:
      return kNodeNoVisit;
    case CallEnd::Quit:
      return kNodeQuit;
    case CallEnd::FailureMessage:
      return kNodeFailureMessage;
    case CallEnd::Hangup:
    case CallEnd::TimeUp:  // a listener's callers have no time limit of their own
      return kNodeHangup;
    case CallEnd::Idle:
      return kNodeIdle;
    case CallEnd::Shutdown:
      return kNodeShutdown;
    case CallEnd::Failure:
      break;
  }
  return kNodeFailure;
}

const char* nodeEndName(int status) {
  switch (status) {
    case kNodeQuit:
      return "quit";
    case kNodeHangup:
      return "hangup";
    case kNodeIdle:
      return "idle";
    case kNodeShutdown:
      return "shutdown";
    case kNodeNoVisit:
      return "hangup";
  }
  return "failure";
}

int runNodeVisit(Line& line, const NodeVisit& visit, const NodeSettings& node, CallLog& log) {
  const VisitSettings& settings = node.visit;
  std::string typedAhead;
  bool colour = settings.colour == ColourChoice::Ask && askForColour(line, typedAhead);
  VisitSetup setup = visitSetup(settings, {colour, visit.cp437 ? Charset::Cp437 : Charset::Utf8});
  setup.typedAhead = std::move(typedAhead);
  setup.stopRequested = listenForShutdown();
  CallerLog nodeLog = log.placed({visit.number, visit.address});
  setup.log = nodeLog;

  CallerLimits limits = callerLimits(setup);
  limits.controlKeysHangUp = false;  // only a real hangup ends a network call
  std::optional<NodeSysopLink> sysop;
  if (SharedNodeRecords* records = visit.shares.records) {
    sysop.emplace(*records, visit.number);
    limits.sysop = &*sysop;
    setup.whereabouts = [records, number = visit.number](const std::string& place) {
      records->setPlace(number, place);
    };
    records->watch(visit.number);
  }
  LineCaller caller(line, setup.cp437, std::move(limits));
  std::optional<AccountSession> own;
  AccountSession* account = visit.account;
  if (node.accounts && account == nullptr) {
    own.emplace(
        AccountSession::login(*node.accounts, visit.address, nodeLog, visit.shares.counters));
    account = &*own;
  }
  NodePart part(visit, settings, account);
  if (account != nullptr) setup.hooks.push_back(account);
  setup.hooks.push_back(&part);
  RealFileSystem files;
  CallEnd end = runVisit(caller, files, setup);
  // A login abandoned or refused changes no account.
  if (end == CallEnd::Unvisited && visit.shares.endings != nullptr) {
    visit.shares.endings->note(visit.number, kNodeNoVisit);
  }
  return nodeStatus(end);
}

int runTelnetNode(int fd, int number, const std::string& address, const NodeSettings& settings,
                  CallLog& log, const NodeShares& shares, const std::string& early) {
  listenForShutdown();
  TelnetLine line(fd);
  line.receivedEarlier(early);
  if (!line.negotiate()) return kNodeNoVisit;
  NodeVisit visit;
  visit.number = number;
  visit.address = address;
  visit.shares = shares;
  visit.cp437 = chosenCharset(settings.visit.charset,
                              charsetForTerminalType(line.terminalType())) == Charset::Cp437;
  // Downloads go by ZMODEM over the caller's own connection.
  visit.fileSender = [&](LineCaller& caller, const std::string& handle) {
    return zmodemFileSender(
        {caller, handle, log.placed({number, address}), shares.counters},
        {line, !line.binaryBothWays(), std::chrono::seconds(settings.transferIdleSeconds)});
  };
  return runNodeVisit(line, visit, settings, log);
}

}  // namespace quorvex
