// The node's settings as text: what the listener hands each node, read back there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "node/node_settings.h"

namespace quorvex {

/// settings as text, one "key=value" line each (a list one line per item), every byte of a
/// value that is not printable written as an escape.
std::string nodeSettingsText(const NodeSettings& settings);

/// Reads text written by nodeSettingsText into settings; the first problem (its line
/// number, and what is wrong) when text is not whole and sound.
std::optional<std::string> readNodeSettings(std::string_view text, NodeSettings& settings);

}  // namespace quorvex
