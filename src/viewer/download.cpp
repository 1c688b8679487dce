/*
 * Turns a bulletin number into one display file and hands it to the host's send function. A number
 * typed here is checked against the catalogue table, one passed in is not, and both then need a
 * .ANS or .ASC file on disk.
 */
#include "viewer/download.h"

#include "viewer/catalogue.h"
#include "viewer/messages.h"

namespace quorvex {

void downloadBulletin(RunState& state, std::optional<int> bulletin) {
  HostServices& host = state.host;
  if (!bulletin) {
    host.write("\n" "\x07" "Enter number of bulletin to download: ");
    int number = leadingNumber(host.readLine(4, kLineDigits));
    // The range tests come first because they guard the table index. An empty answer reads as 0
    // and is looked up like any other number.
    if (number < 0 || number > kHighestBulletin || state.table[number] == Absent) {
      host.writeText(kNoSuchBulletin, number);
      return;
    }
    bulletin = number;
  }
  const std::string base = state.hostData.displayDirectory + bulletinName(state, *bulletin);
  bool colour = state.files.isRegularFile(base + ".ANS");
  bool plain = state.files.isRegularFile(base + ".ASC");
  if (!colour && !plain) {
    host.writeText("\x01" "Bulletin file for '" "\x03" "%d" "\x01" "' not found! " "\x07"
                   "Press [" "\x03" "Enter" "\x07" "] to continue...\t", *bulletin);
    return;
  }
  if (colour && plain) {
    host.write("\rThis bulletin is available in " "\x03" "ANSI" "\x07" " and " "\x03" "ASCII"
               "\x07" ". Download which one? (" "\x03" "A" "\x07" "nsi/a" "\x03" "S" "\x07"
               "cii) ");
    // With a single form, colour already names the file to send, so only a caller with both is
    // asked.
    colour = host.waitForKey("AS") == 'A';
  }
  host.runMenuFunction(kSendFile, "/F=" + base + (colour ? ".ANS" : ".ASC"));
}

}  // namespace quorvex
