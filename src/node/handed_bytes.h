// Bytes the listener hands a node once (its settings, a key): a sealed memfd, which neither
// side can change once written, read by the node from the descriptor it was handed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

/// A close-on-exec memfd called name holding bytes, sealed against any change; -1 when the
/// system refuses one.
int sealedBytes(const char* name, std::string_view bytes);

/// All of the sealed bytes on fd, which it closes; none when fd is no sealed memfd or holds
/// more than limit.
std::optional<std::string> readHandedBytes(int fd, size_t limit);

}  // namespace quorvex
