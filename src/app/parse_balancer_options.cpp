// The options of a board behind a balancer, on one of several machines.
#include "app/form_options.h"

namespace quorvex {

// Reads the options of a board behind a balancer into BalancerOptions and later judges whether
// they fit the rest. The parser sees one option at a time and answers notThisForm for a name it
// does not own, so parseFormPiece tries the next parser. Both checks run from checkTogether, after
// board.conf is applied, so the order of the options does not matter.
const char kBalancerUsage[] =
    "  --proxy-protocol      every connection begins with a PROXY header (v1 or v2)\n"
    "  --proxy-from ADDR[,ADDR...]\n"
    "                        the balancers allowed to send one (default: loopback)\n"
    "  --health [ADDR:]PORT  answer HAProxy's agent-check: up, down (full) or drain\n"
    "  --metrics [ADDR:]PORT serve Prometheus metrics at /metrics\n"
    "  --machine NAME        this machine's name in every log line (default: the host\n"
    "                        name)\n"
    "\n";

OptionRead parseBalancerOption(OptionWords& words, BalancerOptions& options) {
  const std::string& name = words.name;
  if (name == "--proxy-protocol") {
    options.proxyProtocol = true;
    return {};
  }
  if (name != "--proxy-from" && name != "--health" && name != "--metrics" && name != "--machine") {
    return notThisForm();
  }
  if (!words.takeValue()) return {true, name + " needs a value"};
  const std::string& value = words.value;
  if (name == "--proxy-from") {
    appendCommaList(value, options.proxyFrom);
    // Tests the whole list, not this value: a repeated --proxy-from is refused only while the list
    // is still empty.
    if (options.proxyFrom.empty()) return {true, "--proxy-from needs at least one address"};
  } else if (name == "--health") {
    options.healthAddress = value;
  } else if (name == "--metrics") {
    options.metricsAddress = value;
  } else {
    // The name becomes part of the trace file's name (FILE.MACHINE.N), where a slash would change
    // the path: "web-1" passes, "web 1" and "a/b" do not.
    if (value.empty() || value.find_first_of(" \t\r\n/") != std::string::npos) {
      return {true, "--machine: a name without blanks or slashes"};
    }
    options.machine = value;
  }
  return {};
}

UsageError checkBalancerNeedsListener(const HostOptions& options) {
  // --machine is left out on purpose of this test, so it is accepted without a listener.
  if ((options.proxyProtocol || !options.proxyFrom.empty() || options.healthAddress ||
       options.metricsAddress) &&
      !asks(options, Form::Listener)) {
    return "--proxy-protocol, --proxy-from, --health and --metrics go with --listen, "
           "--listen-web or --listen-ssh";
  }
  return std::nullopt;
}

UsageError checkBalancerOptions(const BalancerOptions& options) {
  if (!options.proxyFrom.empty() && !options.proxyProtocol) {
    return "--proxy-from goes with --proxy-protocol";
  }
  return std::nullopt;
}

}  // namespace quorvex
