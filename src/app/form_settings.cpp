/*
 * Copies the parsed options into the narrower settings each form takes. The builders nest:
 * visitSettingsFor makes the part common to all visits, remoteVisitSettingsFor adds the idle limit
 * and hidden paths for nodes and doors, and listenerSettingsFor holds a whole NodeSettings made by
 * nodeSettingsFor. None of them reports an error, so options that do not go together have to be
 * refused before they get here.
 */
#include "app/form_settings.h"

#include "node/host_name.h"

namespace quorvex {

VisitSettings visitSettingsFor(const HostOptions& options, const std::string& modulePath) {
  VisitSettings visit;
  visit.modulePath = modulePath;
  visit.moduleArguments = options.moduleArguments;
  visit.user = options.user;
  visit.displayDirectory = options.displayDirectory;
  visit.speed = options.speed;
  // Mono is tested first, so it would win if both flags were set; with neither, the choice is Ask.
  visit.colour = options.monoGiven   ? ColourChoice::Mono
                 : options.ansiGiven ? ColourChoice::Ansi
                                     : ColourChoice::Ask;
  visit.charset = options.charset;
  visit.trace = {options.traceFile, options.machine};
  return visit;
}

AccountSettings accountSettingsFor(const HostOptions& options) {
  AccountSettings accounts;
  // A missing store becomes empty text here, so code that must tell the two apart tests
  // options.usersFile itself, as nodeSettingsFor does.
  accounts.usersFile = options.usersFile.value_or("");
  accounts.spoolFile = options.spoolFile;
  accounts.newUsers = !options.noNewUsers;
  accounts.boardName = options.boardName;
  accounts.charset = options.charset;
  return accounts;
}

LocalSettings localSettingsFor(const HostOptions& options, const std::string& modulePath,
                               bool login) {
  LocalSettings local;
  local.visit = visitSettingsFor(options, modulePath);
  // Set after the common visit is copied in; assigning local.visit any later would wipe this and
  // the download folder.
  local.visit.hideServerPaths = login;
  local.visit.downloadDirectory = options.downloadDirectory;
  local.inputFile = options.inputFile;
  local.logToFile = options.logFile.has_value();
  return local;
}

/// The visit of a caller from elsewhere (a node's, a door's): the board's paths hidden, and
/// let go after --idle.
VisitSettings remoteVisitSettingsFor(const HostOptions& options, const std::string& modulePath) {
  VisitSettings visit = visitSettingsFor(options, modulePath);
  visit.idleLimit = std::chrono::seconds(options.idleSeconds);
  visit.hideServerPaths = true;
  return visit;
}

DoorSettings doorSettingsFor(const HostOptions& options, const std::string& modulePath) {
  DoorSettings door;
  door.visit = remoteVisitSettingsFor(options, modulePath);
  // The cast picks the DoorOptions part out of the whole, so the other forms' options do not come
  // along.
  door.door = static_cast<const DoorOptions&>(options);
  door.boardName = options.boardName;
  door.usersFile = options.usersFile;
  door.spoolFile = options.spoolFile;
  door.transferIdle = std::chrono::seconds(options.transferIdleSeconds);
  return door;
}

NodeSettings nodeSettingsFor(const HostOptions& options, const std::string& modulePath) {
  NodeSettings settings;
  settings.visit = remoteVisitSettingsFor(options, modulePath);
  // accounts is filled only when there is a store; otherwise it stays as NodeSettings made it.
  if (options.usersFile) settings.accounts = accountSettingsFor(options);
  settings.boardName = options.boardName;
  settings.transferIdleSeconds = options.transferIdleSeconds;
  settings.logMachine = options.machine.value_or(hostName());
  settings.webOrigin = options.webOrigin;
  settings.trustedProxies = options.trustedProxies;
  return settings;
}

ListenerSettings listenerSettingsFor(const HostOptions& options, const std::string& modulePath) {
  ListenerSettings settings;
  for (const auto& [option, address] : {std::pair{"--listen", options.listenAddress},
                                        {"--listen-web", options.webListenAddress},
                                        {"--listen-ssh", options.sshListenAddress}}) {
    // An address not given adds no entry: with --listen and --listen-ssh alone, two entries go in,
    // each under its option's name.
    if (address) settings.ports.emplace(option, *address);
  }
  settings.healthAddress = options.healthAddress;
  settings.metricsAddress = options.metricsAddress;
  settings.maxNodes = options.maxNodes;
  settings.maxPerAddress = options.maxPerAddress;
  settings.unauthenticatedShare = unauthenticatedShare(options);
  settings.logFile = options.logFile;
  // The same fallback as logMachine in nodeSettingsFor, so the listener and its nodes go by one
  // machine name. Change both together.
  settings.machine = options.machine.value_or(hostName());
  settings.serveAsUser = options.serveAsUser;
  settings.proxyProtocol = options.proxyProtocol;
  settings.proxyFrom = options.proxyFrom;
  settings.hostKey = options.sshHostKey;
  settings.tlsCertificate = options.tlsCertificate;
  settings.tlsKey = options.tlsKey;
  settings.trustedProxies = options.trustedProxies;
  settings.usersFile = options.usersFile;
  settings.spoolFile = options.spoolFile;
  settings.boardDirectory = options.boardDirectory;
  settings.node = nodeSettingsFor(options, modulePath);
  return settings;
}

}  // namespace quorvex
