// The options of callers over SSH.
#include "app/form_options.h"

namespace quorvex {

// Reads the address for SSH callers and the board's host key file. --listen-ssh asks for the same
// listener form as --listen, so one run can serve both. The key alone asks for no form, and the
// check refuses it when no SSH address is set.
const char kSshUsage[] =
    "Serving callers over SSH (alone or beside --listen and --listen-web):\n"
    "  --listen-ssh [ADDR:]PORT\n"
    "                        take SSH callers, one node process each (ADDR as for\n"
    "                        --listen); the SSH user name is the handle, with --users\n"
    "                        checked by its password; the user new registers\n"
    "  --ssh-host-key FILE   the board's host key, an Ed25519 key made when missing\n"
    "                        (mode 0600; default: ssh_host_ed25519_key beside the\n"
    "                        --users file)\n"
    "\n";

OptionRead parseSshOption(OptionWords& words, SshOptions& options) {
  const std::string& name = words.name;
  if (name != "--listen-ssh" && name != "--ssh-host-key") return notThisForm();
  // A missing and an empty value get the same message, so an address or key file that is set is
  // never empty.
  if (!words.takeValue() || words.value.empty()) return {true, name + " needs a value"};
  if (name == "--ssh-host-key") {
    options.sshHostKey = words.value;
    return {};
  }
  options.sshListenAddress = words.value;
  return asksFor(Form::Listener);
}

UsageError checkSshOptions(const SshOptions& options) {
  if (options.sshHostKey && !options.sshListenAddress) {
    return "--ssh-host-key goes with --listen-ssh";
  }
  return std::nullopt;
}

}  // namespace quorvex
