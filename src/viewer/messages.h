// Texts the module writes in more than one place. Colour bytes stand as separate literals:
// a hex escape would swallow the hex-digit letters that follow it.
#pragma once

namespace quorvex {

/// Asks for Enter; the final TAB makes the host wait.
inline constexpr char kPressEnter[] =
    "\x07"
    "Press ["
    "\x03"
    "Enter"
    "\x07"
    "] to continue...\t";

/// A bulletin number that names nothing, with the number.
inline constexpr char kNoSuchBulletin[] =
    "\n"
    "\x01"
    "Bulletin "
    "\x03"
    "%d"
    "\x01"
    " does not exist. "
    "\x07"
    "Press ["
    "\x03"
    "Enter"
    "\x07"
    "] to continue...\t";

}  // namespace quorvex
