/*
 * Decides from a connection's first bytes which PROXY version is arriving and passes them to that
 * version's parser. ProxyHeaderReader gathers bytes across feeds and parses again from the start
 * each time, so the parsers keep no state between calls. NeedMore is the one status that can
 * change; Done and Invalid are final.
 */
#include "proxy/proxy_header.h"

#include <algorithm>

#include "proxy/proxy_formats.h"

namespace quorvex {

namespace {

/// True while received could still become start.
bool mayBegin(std::string_view received, std::string_view start) {
  // Compares only the bytes both have: "PRO" may still become "PROXY ", "PRX" may not.
  size_t shared = std::min(received.size(), start.size());
  return received.substr(0, shared) == start.substr(0, shared);
}

}  // namespace

ProxyReading invalidProxy(std::string reason) {
  ProxyReading reading;
  reading.status = ProxyStatus::Invalid;
  reading.reason = std::move(reason);
  return reading;
}

ProxyReading readProxyHeader(std::string_view received) {
  if (received.empty()) return {};
  if (mayBegin(received, kProxyV2Signature)) {
    return received.size() < kProxyV2Signature.size() ? ProxyReading{} : readProxyV2(received);
  }
  if (mayBegin(received, kProxyV1Start)) {
    return received.size() < kProxyV1Start.size() ? ProxyReading{} : readProxyV1(received);
  }
  return invalidProxy("no PROXY protocol header");
}

const ProxyReading& ProxyHeaderReader::feed(std::string_view bytes) {
  if (reading_.status != ProxyStatus::NeedMore) return reading_;
  received_.append(bytes);
  reading_ = readProxyHeader(received_);
  return reading_;
}

const ProxyReading& ProxyHeaderReader::finish() {
  if (reading_.status == ProxyStatus::NeedMore) {
    reading_ = invalidProxy(received_.empty() ? "no PROXY protocol header before the end"
                                              : "the PROXY protocol header was cut short");
  }
  return reading_;
}

std::string_view ProxyHeaderReader::rest() const {
  if (reading_.status != ProxyStatus::Done) return {};
  // A view into received_, so it is good only while the reader lives.
  return std::string_view(received_).substr(reading_.used);
}

}  // namespace quorvex
