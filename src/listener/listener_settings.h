// What the listener uses of the board's settings, and nothing more: made once in the program
// from the command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/node_settings.h"

namespace quorvex {

struct ListenerSettings {
  // The callers' ports asked for, each [ADDR:]PORT by its option ("--listen"); the table of
  // ports (listening_ports.h) knows which are there.
  std::map<std::string, std::string, std::less<>> ports;
  std::optional<std::string> healthAddress;  // --health, HAProxy's agent-check
  std::optional<std::string> metricsAddress;

  // The nodes: how many, how many one address may hold, and how many callers not yet
  // authenticated may hold at once.
  int maxNodes = 32;
  int maxPerAddress = 4;
  int unauthenticatedShare = 16;

  // The log (none: standard error) and this machine's name in it.
  std::optional<std::string> logFile;
  std::string machine = "localhost";
  // Started as root: the user callers are served as (--user).
  std::optional<std::string> serveAsUser;

  // Behind a balancer: every connection starts with a PROXY header, from these (empty:
  // loopback).
  bool proxyProtocol = false;
  std::vector<std::string> proxyFrom;

  // What the ports serve with: the host key (--ssh-host-key), the certificate and its key.
  std::optional<std::string> hostKey;
  std::optional<std::string> tlsCertificate;
  std::optional<std::string> tlsKey;
  // X-Forwarded-For is taken from these, so each is a caller's share of many.
  std::vector<std::string> trustedProxies;

  // The accounts (none: a board without accounts), and the spool of visits kept while the
  // database is down.
  std::optional<std::string> usersFile;
  std::optional<std::string> spoolFile;
  // The board folder, where the control socket is (none: no control socket).
  std::optional<std::string> boardDirectory;

  // What every node is handed; also what the board's check at start reads.
  NodeSettings node;
};

/// The address the port of option was asked for at; none when it was not.
inline std::optional<std::string> portAddress(const ListenerSettings& settings,
                                              std::string_view option) {
  auto it = settings.ports.find(option);
  if (it == settings.ports.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorvex
