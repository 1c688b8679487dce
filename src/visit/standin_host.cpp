#include "visit/standin_host.h"

#include <utility>

#include "caller/screen_bytes.h"
#include "visit/confine.h"
#include "visit/delivery.h"

namespace quorvex {

void StandinHost::write(std::string_view bytes) {
  trace.line("write " + quoteTrace(bytes));
  // A tab as the last byte asks for a hold and is not text: "Done\t" sends "Done" and then waits
  // for Enter. Only that one tab is removed, and the trace keeps it.
  bool holds = !bytes.empty() && bytes.back() == '\t';
  if (holds) bytes.remove_suffix(1);
  caller.send(screenText(forCaller(bytes), colour()));
  if (holds) {
    // Set before the wait, so the flag already stands however the wait ends.
    heldSinceInput = true;
    caller.waitForEnter();
  }
}

std::string StandinHost::readLine(int maxLength, int mode) {
  std::string line = caller.readLine(maxLength, mode);
  heldSinceInput = false;
  trace.line(formatText("readLine %d 0x%x ", maxLength, static_cast<unsigned>(mode)) +
             quoteTrace(line));
  return line;
}

char StandinHost::waitForKey(std::string_view keys) {
  char key = caller.waitForKey(keys);
  heldSinceInput = false;
  trace.line("waitForKey " + quoteTrace(keys) + " " + quoteTrace(std::string_view(&key, 1)));
  return key;
}

void StandinHost::runMenuFunction(int function, std::string_view data) {
  trace.line(formatText("menu %d ", function) + quoteTrace(data));
  if (function == kShowDisplayFile) {
    showDisplayFile(data);
  } else if (function == kSendFile) {
    sendFile(data);
  } else {
    caller.notice(formatText("This host has no menu function %d.", function), false);
  }
}

void StandinHost::moveTo(const std::string& where) {
  if (where == place) return;
  place = where;
  if (whereabouts) whereabouts(where);
}

void StandinHost::showDisplayFile(std::string_view baseName) {
  // Bulletins are named by their number after a root; any other display file is a screen of
  // the menu's.
  bool bulletin = !baseName.empty() && baseName.back() >= '0' && baseName.back() <= '9';
  moveTo(bulletin ? "reading " + controlsAsQuestionMarks(baseName) : "menu");
  const std::string base = hostData.displayDirectory + std::string(baseName);
  // Colour callers get the .ANS form first, monochrome callers the .ASC form.
  const char* forms[2] = {".ANS", ".ASC"};
  if (!colour()) std::swap(forms[0], forms[1]);
  for (const char* form : forms) {
    const std::string path = base + form;
    // Opened once: what is shown is the file that was found inside, whatever its name is
    // made to point at meanwhile.
    Confinement confined = confineToDirectory(files, hostData.displayDirectory, path);
    InsideFile& file = confined.opened;
    if (file.kind == InsideFile::Missing) continue;
    if (file.kind == InsideFile::Outside || file.kind == InsideFile::NotRegular) {
      logOnce("showing " + callerText(path) + " refused: " + confined.reason);
      continue;
    }
    std::optional<std::string> content;
    if (file.kind == InsideFile::Opened) content = file.file->readAll();
    if (!content) {
      // The caller sees nothing, as for a missing file; the sysop is told once a visit.
      logOnce("cannot read " + boardText(controlsAsQuestionMarks(file.name)) + ": " +
              (file.kind == InsideFile::Unreadable ? confined.reason : LogText("the read failed")));
      continue;
    }
    bool ansi = form[2] == 'N';
    caller.showFile(screenFile(*content, ansi && !colour()), ansi && colour());
    return;
  }
}

void StandinHost::sendFile(std::string_view data) {
  constexpr std::string_view kFilePrefix = "/F=";
  if (!data.starts_with(kFilePrefix)) {
    caller.notice("The host was asked to send a file but given no /F= name.", true);
    return;
  }
  std::string_view path = data.substr(kFilePrefix.size());
  if (!fileSender && !downloadDirectory) {
    caller.notice("Downloads are not set up on this host: " + std::string(path) + " was not sent.",
                  true);
    return;
  }
  // Opened once, here: the sender moves the bytes of this open file and nothing else.
  Confinement confined = confineToDirectory(files, hostData.displayDirectory, path);
  InsideFile& file = confined.opened;
  if (file.kind == InsideFile::Outside) {
    if (log) log("download of " + callerText(path) + " refused: " + confined.reason);
    caller.notice(forCaller("The host sends only files of the display directory: " +
                            std::string(path) + " was not sent."),
                  true);
    return;
  }
  if (file.kind != InsideFile::Opened) {
    caller.notice(forCaller("The host could not send " + std::string(path) + ": " +
                            confined.reason.text() + "."),
                  true);
    return;
  }
  if (fileSender) {
    std::string before = place;
    moveTo("downloading " + controlsAsQuestionMarks(file.name));
    std::string told = fileSender(file);
    moveTo(before);
    caller.notice(told, true);
    return;
  }
  caller.notice(deliverFile(*file.file, file.name, *downloadDirectory).notice, true);
}

void StandinHost::logOnce(const LogText& text) {
  if (!log || !logged.insert(text.text()).second) return;
  log(text);
}

std::string StandinHost::forCaller(std::string_view text) const {
  std::string shown(text);
  const std::string& directory = hostData.displayDirectory;
  // The module's failure texts name files by their full path ("File not found: '...'").
  if (!hideServerPaths || directory.empty() || directory == "./") return shown;
  // Each search starts again from the front, so a directory name formed by joining what is left
  // goes too. The loop ends because every pass shortens the text; an empty directory would be
  // found at 0 forever, hence the return above. With directory /b/t/, '/b/t/NEWS.ANS' becomes
  // 'NEWS.ANS'.
  for (size_t at; (at = shown.find(directory)) != std::string::npos;)
    shown.erase(at, directory.size());
  return shown;
}

void StandinHost::setCursor(int column, int row) {
  trace.line(formatText("cursor %d %d", column, row));
  caller.send(cursorTo(column, row));
}

void StandinHost::setColour(int attribute) {
  // Traced for monochrome callers too, although nothing is sent to them.
  trace.line(formatText("colour %d", attribute));
  // Monochrome callers never receive colour sequences.
  if (colour()) caller.send(sgrForAttribute(attribute));
}

void StandinHost::pause(int32_t duration) {
  trace.line(formatText("pause %d", static_cast<int>(duration)));
  caller.pause(duration);
}

}  // namespace quorvex
