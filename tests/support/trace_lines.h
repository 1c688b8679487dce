// The trace lines tests expect, written once: writes, the Enter request after a failure
// message, "does not exist", "not found" and the ANSI/ASCII question.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "visit/trace.h"

namespace quorvex::testing {

/// The trace line of a write of these bytes.
inline std::string written(std::string_view bytes) {
  return "write " + quoteTrace(bytes);
}

/// The Enter request of the reader and of every failure message, without its line feed.
inline const std::string kEnterRequest =
    "\x07"
    "Press ["
    "\x03"
    "Enter"
    "\x07"
    "] to continue...\t";

/// The trace line of the reader's Enter wait after a bulletin.
inline const std::string kEnterWait = written(kEnterRequest);

/// The trace line of the Enter request that follows every failure message.
inline const std::string kEnterAfterMessage = written("\n" + kEnterRequest);

/// The trace line of the answer to a bulletin number that names nothing.
inline std::string doesNotExist(const std::string& number) {
  return written(
      "\n"
      "\x01"
      "Bulletin "
      "\x03" +
      number +
      "\x01"
      " does not exist. " +
      kEnterRequest);
}

/// The trace line of D naming a bulletin whose file cannot be found.
inline std::string notFound(const std::string& number) {
  return written(
      "\x01"
      "Bulletin file for '"
      "\x03" +
      number +
      "\x01"
      "' not found! " +
      kEnterRequest);
}

/// The trace line of the ANSI/ASCII question.
inline const std::string kWhichForm = written(
    "\rThis bulletin is available in "
    "\x03"
    "ANSI"
    "\x07"
    " and "
    "\x03"
    "ASCII"
    "\x07"
    ". Download which one? ("
    "\x03"
    "A"
    "\x07"
    "nsi/a"
    "\x03"
    "S"
    "\x07"
    "cii) ");

/// True when a visit's trace ends the run with a failure message before anything else: the
/// message first, then the Enter request.
inline bool endsAtStartUp(const std::vector<std::string>& trace) {
  return trace.size() >= 2 && trace[1] == kEnterAfterMessage;
}

}  // namespace quorvex::testing
