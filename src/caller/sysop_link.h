// The sysop's reach into a caller's run while it waits for keys: a call ended, a message
// shown. The listener's nodes give one; a caller at the board's own terminal has none.
#pragma once

#include <string>
#include <vector>

namespace quorvex {

/// Read by a caller whose call the sysop ended.
inline constexpr char kSysopEndedCall[] = "The sysop ended your call.";
/// Put before a message from the sysop.
inline constexpr char kSysopMessage[] = "Message from the sysop: ";

struct SysopLink {
  virtual ~SysopLink() = default;
  /// The caller typed something.
  virtual void keyed() = 0;
  /// True when the sysop ended the call.
  virtual bool hangupAsked() = 0;
  /// The sysop's messages not yet shown, oldest first.
  virtual std::vector<std::string> messages() = 0;
};

}  // namespace quorvex
