// What the sysop asked of the host on its command line: every form's part at once, so the
// command line is read into one HostOptions. Only the program (app/) sees it whole; each form
// is handed its own settings, made from the parts it takes.
#pragma once

#include "options/account_options.h"
#include "options/balancer_options.h"
#include "options/board_options.h"
#include "options/door_options.h"
#include "options/listener_options.h"
#include "options/local_options.h"
#include "options/node_command_options.h"
#include "options/program_options.h"
#include "options/ssh_options.h"
#include "options/web_options.h"

namespace quorvex {

/// Every form's options at once, as the command line gave them.
struct HostOptions : ProgramOptions,
                     BoardOptions,
                     LocalOptions,
                     ListenerOptions,
                     BalancerOptions,
                     WebOptions,
                     SshOptions,
                     AccountOptions,
                     NodeCommandOptions,
                     DoorOptions {};

}  // namespace quorvex
