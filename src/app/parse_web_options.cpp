// The options of callers in a web browser.
#include "app/form_options.h"

namespace quorvex {

const char kWebUsage[] =
    "Serving callers in a web browser (alone or beside --listen, sharing its nodes):\n"
    "  --listen-web [ADDR:]PORT\n"
    "                        serve the board's page with a terminal in it, one node\n"
    "                        process per WebSocket caller (ADDR as for --listen)\n"
    "  --web-origin ORIGIN   one more origin whose pages may call, e.g.\n"
    "                        https://bbs.example.org (default: the page's own host)\n"
    "  --trusted-proxy ADDR[,ADDR...]\n"
    "                        reverse proxies whose X-Forwarded-For names the caller\n"
    "  --board-name NAME     the board's name on the page and before the login\n"
    "                        (default Quorvex)\n"
    "  --tls-cert FILE       the web port speaks HTTPS and WSS with this certificate\n"
    "                        (PEM, the chain after it); SIGHUP reads it again\n"
    "  --tls-key FILE        the certificate's private key (PEM, readable by no one\n"
    "                        but the board's user)\n"
    "\n";

OptionRead parseWebOption(OptionWords& words, WebOptions& options) {
  const std::string& name = words.name;
  if (name != "--listen-web" && name != "--web-origin" && name != "--trusted-proxy" &&
      name != "--tls-cert" && name != "--tls-key") {
    return notThisForm();
  }
  if (!words.takeValue()) return {true, name + " needs a value"};
  const std::string& value = words.value;
  if (name == "--listen-web") {
    options.webListenAddress = value;
    return asksFor(Form::Listener);
  } else if (name == "--web-origin") {
    if (value.empty()) return {true, "--web-origin needs an origin, e.g. https://bbs.example.org"};
    options.webOrigin = value;
  } else if (name == "--trusted-proxy") {
    appendCommaList(value, options.trustedProxies);
    if (options.trustedProxies.empty()) return {true, "--trusted-proxy needs at least one address"};
  } else {
    if (value.empty()) return {true, name + " needs a value"};
    (name == "--tls-cert" ? options.tlsCertificate : options.tlsKey) = value;
  }
  return {};
}

// Needs the finished options, as these may come in any order. The tests run from the pair itself
// to what the pair depends on, and the first one that fails gives the message.
UsageError checkWebOptions(const WebOptions& options) {
  // Unequal means exactly one of the two was given; both or neither pass.
  if (options.tlsCertificate.has_value() != options.tlsKey.has_value()) {
    return "--tls-cert and --tls-key go together";
  }
  // The pair test has passed, so asking for the certificate answers for the key too.
  if (options.tlsCertificate && !options.webListenAddress) {
    return "--tls-cert and --tls-key go with --listen-web";
  }
  // Either setting alone is enough to require --listen-web, because both concern only browser
  // callers.
  if ((!options.webOrigin.empty() || !options.trustedProxies.empty()) &&
      !options.webListenAddress) {
    return "--web-origin and --trusted-proxy go with --listen-web";
  }
  return std::nullopt;
}

}  // namespace quorvex
