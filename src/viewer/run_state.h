// Everything one run of the module keeps, from entry until it returns to the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/settings.h"
#include "host/file_system.h"
#include "host/host_services.h"

namespace quorvex {

/// State of one bulletin number.
enum BulletinState : uint8_t {
  Absent = 0,  // no file for this number
  New = 1,     // a file changed after the caller's previous call
  Old = 2,     // files exist, none newer than the previous call
};

/// Bulletin numbers run from 0 to kHighestBulletin.
inline constexpr int kHighestBulletin = 998;

/// One entry per bulletin number, 0 to 998.
using BulletinTable = std::array<BulletinState, kHighestBulletin + 1>;

/// Program name and version, shown on the closing title screen.
inline constexpr const char* kProgramName = "Quorvex";
inline constexpr const char* kProgramVersion = "1.16";

struct RunState : Settings {
  RunState(HostServices& host, const HostData& hostData, FileSystem& files)
      : host(host), hostData(hostData), files(files) {}

  HostServices& host;
  const HostData& hostData;
  FileSystem& files;

  const std::optional<std::string>* currentPrompt = nullptr;
  bool quietExit = false;
  BulletinTable table{};  // all Absent
};

/// The prompt of the menu loop: MenuNX with downloads off, else Menu.
inline const std::optional<std::string>* menuPrompt(const RunState& state) {
  return state.NoXfer ? &state.MenuNX : &state.Menu;
}

/// Writes an owned text, absent reading as empty; never used as a format.
inline void writeOwned(HostServices& host, const std::optional<std::string>& text) {
  if (text) host.write(*text);
}

/// The display-file base name of a bulletin: the root name and its number.
inline std::string bulletinName(const RunState& state, int number) {
  return state.RootName + std::to_string(number);
}

}  // namespace quorvex
