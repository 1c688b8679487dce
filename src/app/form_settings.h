// Each form's own settings, made from the command line: below the program, a form is handed
// only these, never the whole of the options.
#pragma once

#include <string>

#include "door/door_settings.h"
#include "listener/listener_settings.h"
#include "local/local_settings.h"
#include "login/account_settings.h"
#include "node/node_settings.h"
#include "options/host_options.h"
#include "visit/visit_settings.h"

namespace quorvex {

/// The settings every form's visit shares: the module (at modulePath, with the arguments
/// after --), the caller as first seen, the display folder, colour, character set and trace.
/// The form's own part (idle limit, hidden paths, downloads) is left to the form's settings.
VisitSettings visitSettingsFor(const HostOptions& options, const std::string& modulePath);

/// An account session's settings: the store, registering, the board's name, the charset.
AccountSettings accountSettingsFor(const HostOptions& options);

/// The caller at this terminal or a script of keys; login: the caller logs in (and is then
/// no sysop, shown no path of the board's files).
LocalSettings localSettingsFor(const HostOptions& options, const std::string& modulePath,
                               bool login);

/// What every node of a listener is handed of the settings, with the module at modulePath.
NodeSettings nodeSettingsFor(const HostOptions& options, const std::string& modulePath);

/// The listener's, its nodes' within, with the module at modulePath.
ListenerSettings listenerSettingsFor(const HostOptions& options, const std::string& modulePath);

/// A door's caller.
DoorSettings doorSettingsFor(const HostOptions& options, const std::string& modulePath);

}  // namespace quorvex
