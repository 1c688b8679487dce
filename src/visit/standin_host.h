// Our stand-in for the bulletin-board host: the services the module calls, carried out for
// one caller, each call written to the trace.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "caller/caller.h"
#include "host/file_system.h"
#include "host/host_services.h"
#include "log/log_text.h"
#include "visit/file_sender.h"
#include "visit/trace.h"

namespace quorvex {

struct StandinHost : HostServices {
  StandinHost(Caller& caller, FileSystem& files, const HostData& hostData, Trace& trace)
      : caller(caller), files(files), hostData(hostData), trace(trace) {}

  void write(std::string_view bytes) override;
  std::string readLine(int maxLength, int mode) override;
  char waitForKey(std::string_view keys) override;
  void runMenuFunction(int function, std::string_view data) override;
  void setCursor(int column, int row) override;
  void setColour(int attribute) override;
  void pause(int32_t duration) override;

  /// Shows a display file by base name (function 5).
  void showDisplayFile(std::string_view baseName);
  /// Sends the file named after "/F=", which must lie in the display directory, through
  /// fileSender, or else delivers it to the download folder (function 32).
  void sendFile(std::string_view data);
  bool colour() const { return (hostData.user.userFlags & kColourTerminal) != 0; }
  /// text as the caller may read it: without the display directory when paths are hidden.
  std::string forCaller(std::string_view text) const;

  Caller& caller;
  FileSystem& files;
  const HostData& hostData;
  Trace& trace;
  std::optional<std::string> downloadDirectory;
  FileSender fileSender;         // when set, takes the place of downloadDirectory
  bool hideServerPaths = false;  // a caller from elsewhere never reads where the board lives
  /// The module held for Enter after the caller's last input: a run that returns so ended
  /// with a failure message (a quit returns straight from the caller's Q).
  bool heldSinceInput = false;
  /// The sysop's log: a display file that is there but cannot be shown, a download refused
  /// because it leads out of the display directory. Unset: not told.
  CallerLog log;
  /// Told where the caller is: "menu", "reading NAME", "downloading NAME". Unset: not told.
  std::function<void(const std::string&)> whereabouts;
  /// The caller is at place now (told to whereabouts when it changed).
  void moveTo(const std::string& place);

 private:
  /// Logs text unless this visit has logged it already.
  void logOnce(const LogText& text);

  std::set<std::string> logged;
  std::string place;  // where the caller is, as last told
};

}  // namespace quorvex
