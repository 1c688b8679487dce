// The options of the telnet listener, with the limits every caller on a line keeps to.
#include "app/form_options.h"

namespace quorvex {

// Reads the telnet listener's address and the limits that callers on a line keep to, into
// ListenerOptions. Each numeric limit has its range checked as it is read, and the first bad value
// ends the parsing with a message. Only --listen asks for the listener form; the limits may be
// given without it. The check at the end runs once all options and settings are in, and keeps a
// listener apart from runs that read a script or only check the board.
const char kListenerUsage[] =
    "Serving callers over telnet:\n"
    "  --listen [ADDR:]PORT  listen for telnet callers, one node process each (ADDR\n"
    "                        defaults to 127.0.0.1; write [::]:PORT or 0.0.0.0:PORT\n"
    "                        to take calls from other machines)\n"
    "  --max-nodes N         callers at once (default 32)\n"
    "  --max-per-address N   callers at once from one address (default 4)\n"
    "  --max-unauthenticated N\n"
    "                        callers not yet logged in at once (default: half of\n"
    "                        --max-nodes): SSH callers before they authenticate, and\n"
    "                        with accounts telnet and browser callers before their\n"
    "                        handle is accepted; more are turned away as busy\n"
    "  --idle SECONDS        warn a caller after this long without a key, disconnect\n"
    "                        after as long again (default 300; 0: never)\n"
    "  --transfer-idle SECONDS\n"
    "                        give up a download after this long without a byte either\n"
    "                        way, telling the caller (default 60)\n"
    "  --log FILE            append the call log to FILE, created with mode 0640\n"
    "                        (default: standard error)\n"
    "  --user NAME           started as root: bind the ports, then serve every caller\n"
    "                        as the user NAME (its groups, group and user)\n"
    "  With --listen, --trace FILE writes FILE.N for node N (FILE.MACHINE.N with\n"
    "  --machine).\n";

OptionRead parseListenerOption(OptionWords& words, ListenerOptions& options) {
  const std::string& name = words.name;
  // Other names are turned away before takeValue, so an option of a later parser keeps its value.
  // A name added here needs its own branch below, or it falls into the last one and is stored as
  // the log file.
  if (name != "--listen" && name != "--max-nodes" && name != "--max-per-address" &&
      name != "--max-unauthenticated" && name != "--idle" && name != "--transfer-idle" &&
      name != "--log" && name != "--user") {
    return notThisForm();
  }
  if (!words.takeValue()) return {true, name + " needs a value"};
  const std::string& value = words.value;
  if (name == "--listen") {
    options.listenAddress = value;
    return asksFor(Form::Listener);
  } else if (name == "--max-nodes") {
    // The range stands in the call and again in the message; change both together.
    if (!parseCount(value, 1, 10000, options.maxNodes))
      return {true, "--max-nodes: expected 1-10000"};
  } else if (name == "--max-per-address") {
    if (!parseCount(value, 1, 10000, options.maxPerAddress)) {
      return {true, "--max-per-address: expected 1-10000"};
    }
  } else if (name == "--max-unauthenticated") {
    // Read into a local and stored only when valid. Left unset, the limit follows --max-nodes as
    // the usage text tells: half of it, so 16 for the default of 32.
    int share = 0;
    if (!parseCount(value, 1, 10000, share))
      return {true, "--max-unauthenticated: expected 1-10000"};
    options.maxUnauthenticated = share;
  } else if (name == "--idle") {
    // Zero is allowed here and means never; --transfer-idle starts at 1, so that limit cannot be
    // switched off.
    if (!parseCount(value, 0, 86400, options.idleSeconds))
      return {true, "--idle: expected 0-86400"};
  } else if (name == "--transfer-idle") {
    if (!parseCount(value, 1, 3600, options.transferIdleSeconds)) {
      return {true, "--transfer-idle: expected 1-3600"};
    }
  } else if (name == "--user") {
    if (value.empty()) return {true, "--user: expected a user's name"};
    options.serveAsUser = value;
  } else {
    options.logFile = value;
  }
  return {};
}

UsageError checkListenerOptions(const HostOptions& options) {
  if (asks(options, Form::Listener) && (options.inputFile || asks(options, Form::Check))) {
    // Names the listener the user asked for, the first that is set in this order: with
    // --listen-ssh alone both addresses are unset and the last name is taken. The std::string is
    // needed because two C strings cannot be joined with +.
    return std::string(options.listenAddress      ? "--listen"
                       : options.webListenAddress ? "--listen-web"
                                                  : "--listen-ssh") +
           " serves network callers: it does not go with --input or --check";
  }
  return std::nullopt;
}

}  // namespace quorvex
