// Behind a balancer, on one of several machines, as the command line says.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvex {

/// Behind a balancer, on one of several machines.
struct BalancerOptions {
  bool proxyProtocol = false;                 // every connection starts with a PROXY header
  std::vector<std::string> proxyFrom;         // balancers allowed to send one; empty: loopback
  std::optional<std::string> healthAddress;   // --health [ADDR:]PORT, HAProxy's agent-check
  std::optional<std::string> metricsAddress;  // --metrics [ADDR:]PORT
  std::optional<std::string> machine;         // --machine NAME (default: the host name)
};

}  // namespace quorvex
