// Menu function 32: a sent file is copied into the download folder, never over a file.
#include "visit/delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/real_file_system.h"
#include "support/memory_file_system.h"
#include "support/test_support.h"
#include "visit/standin_host.h"

namespace quorvex {
namespace {

using testing::readWholeFile;
using testing::TempDir;

// lstat looks at the name itself, so even a link pointing at nothing counts as existing. A false
// answer therefore means that nothing at all was created under that name.
bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

/// A display file opened as the stand-in host opens it.
InsideFile opened(const TempDir& display, const std::string& name) {
  // The file system object ends with this function, so the returned file has to stay readable
  // without it.
  RealFileSystem files;
  InsideFile file = files.openInside(display.slash(), display.slash() + name);
  // The fatal ASSERT macros compile only in functions returning void, so this one records the
  // failure and still returns.
  EXPECT_EQ(file.kind, InsideFile::Opened) << name;
  return file;
}

// Each way of failing has its own notice: a file that denies reading, a directory under a
// bulletin's name, and a name that is absent. The display side is in memory while the download
// folder is real, so the check that nothing was written looks at the disk.
TEST(MenuFunctionThirtyTwo, SaysWhyASourceCannotBeSent) {
  TempDir downloads;
  MemoryFileSystem files;
  files.addUnreadableFile("/dsp/LOCKED.ANS");
  files.addDirectory("/dsp/FOLDER.ANS");
  struct {
    const char* source;
    const char* notice;
  } cases[] = {
      {"/dsp/LOCKED.ANS", "The host could not send /dsp/LOCKED.ANS: permission denied."},
      {"/dsp/FOLDER.ANS", "The host could not send /dsp/FOLDER.ANS: not a regular file."},
      {"/dsp/GONE.ANS", "The host could not send /dsp/GONE.ANS: no such file."},
  };
  for (const auto& c : cases) {
    testing::CallerStreams streams{"kept\n"};
    HostData hostData;
    hostData.displayDirectory = "/dsp/";
    Trace trace;
    StandinHost host{streams.caller, files, hostData, trace};
    host.downloadDirectory = downloads.path;
    host.runMenuFunction(kSendFile, std::string("/F=") + c.source);
    EXPECT_EQ(streams.notices.text(), std::string(c.notice) + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(downloads.path));
  }
}

// The suffix is the first free number, counted from 1. The four rounds give the plain name, then
// .1, then .3 because .2 is taken beforehand, then .4. One open file serves all the rounds and
// every copy must be whole, so a delivery cannot depend on where the previous one stopped reading.
TEST(DeliverFile, CopiesUnderItsNameThenWithNumberedSuffixes) {
  TempDir display, downloads;
  // The explicit length of 11 keeps the NUL and the byte after it; without it the string would end
  // at the NUL. The copy must therefore work on bytes and not on C strings.
  std::string source = display.write("BLT-7.ANS", std::string("\x1b[1mseven\0\xff", 11));
  downloads.write("BLT-7.ANS.2", "already here");
  InsideFile file = opened(display, "BLT-7.ANS");

  std::vector<std::string> delivered;
  for (int i = 0; i < 4; ++i) {
    // The folder is passed without a final slash here and with one in the tests below; the
    // delivered path must have the same form either way.
    Delivery delivery = deliverFile(*file.file, file.name, downloads.path);
    ASSERT_TRUE(delivery.deliveredPath) << delivery.notice;
    delivered.push_back(*delivery.deliveredPath);
    EXPECT_NE(delivery.notice.find("Sent BLT-7.ANS (11 bytes)"), std::string::npos)
        << delivery.notice;
  }
  EXPECT_EQ(delivered, (std::vector<std::string>{
                           downloads.slash() + "BLT-7.ANS", downloads.slash() + "BLT-7.ANS.1",
                           downloads.slash() + "BLT-7.ANS.3", downloads.slash() + "BLT-7.ANS.4"}));
  for (const std::string& path : delivered) EXPECT_EQ(readWholeFile(path), readWholeFile(source));
  EXPECT_EQ(readWholeFile(downloads.slash() + "BLT-7.ANS.2"), "already here");
  EXPECT_EQ(readWholeFile(source), std::string("\x1b[1mseven\0\xff", 11));
}

// The link's target does not exist, so a check that follows links would call the name free, and
// creating the file would then write to the target. The link itself has to count as taken, which
// moves the copy on to .1.
TEST(DeliverFile, NeverWritesThroughALinkInTheDownloadFolder) {
  TempDir display, downloads, elsewhere;
  std::string source = display.write("BLT-7.ASC", "plain");
  std::string target = elsewhere.slash() + "victim";
  ASSERT_EQ(symlink(target.c_str(), (downloads.slash() + "BLT-7.ASC").c_str()), 0);
  InsideFile file = opened(display, "BLT-7.ASC");
  Delivery delivery = deliverFile(*file.file, file.name, downloads.slash());
  EXPECT_EQ(delivery.deliveredPath, downloads.slash() + "BLT-7.ASC.1");
  EXPECT_FALSE(exists(target));
}

TEST(DeliverFile, AFolderGoneSinceStartIsReported) {
  TempDir display, downloads;
  std::string source = display.write("BLT-7.ASC", "plain");
  // remove deletes only an empty directory, which this one still is because nothing has been
  // delivered into it.
  std::filesystem::remove(downloads.path);
  InsideFile file = opened(display, "BLT-7.ASC");
  Delivery delivery = deliverFile(*file.file, file.name, downloads.slash());
  // A failed write leaves the path unset and puts the name that was tried into the notice, so
  // callers can tell the outcomes apart without reading the text.
  EXPECT_EQ(delivery.deliveredPath, std::nullopt);
  EXPECT_NE(delivery.notice.find("could not write " + downloads.slash() + "BLT-7.ASC"),
            std::string::npos)
      << delivery.notice;
}

/// The stand-in host asked to send a file, with its download folder set or not.
struct SendFile {
  // Tests set hostData.displayDirectory after construction, so the host has to see later changes
  // to that object and not work from a copy taken when it was built.
  explicit SendFile(std::optional<std::string> downloadDirectory) {
    host.downloadDirectory = std::move(downloadDirectory);
  }
  testing::CallerStreams streams{"kept\n"};
  RealFileSystem files;
  HostData hostData;
  Trace trace;
  // Members are initialised in the order they are declared, so host stands after the four objects
  // it is given.
  StandinHost host{streams.caller, files, hostData, trace};
};

TEST(MenuFunctionThirtyTwo, WithoutADownloadFolderSaysDownloadsAreNotSetUp) {
  TempDir display;
  std::string source = display.write("BLT-7.ASC", "plain");
  // The display directory is not set for this host, so the missing download folder has to decide
  // the outcome before the question of where the file lies.
  SendFile send(std::nullopt);
  send.host.runMenuFunction(kSendFile, "/F=" + source);
  EXPECT_EQ(send.streams.notices.text(),
            "Downloads are not set up on this host: " + source + " was not sent.\n");
  EXPECT_EQ(send.streams.screen.text(), "");
  EXPECT_EQ(send.streams.caller.nextLine(), "kept");  // a notice never waits here
}

TEST(MenuFunctionThirtyTwo, DeliversIntoTheDownloadFolderAndSaysSoOnStderr) {
  TempDir display, downloads;
  std::string source = display.write("BLT-7.ASC", "plain");
  SendFile send(downloads.slash());
  send.hostData.displayDirectory = display.slash();
  send.host.runMenuFunction(kSendFile, "/F=" + source);
  EXPECT_EQ(readWholeFile(downloads.slash() + "BLT-7.ASC"), "plain");
  EXPECT_NE(send.streams.notices.text().find("Sent BLT-7.ASC"), std::string::npos);
  // The notice goes to its own stream; the caller's screen must stay empty and the typed input
  // unread.
  EXPECT_EQ(send.streams.screen.text(), "");
  EXPECT_EQ(send.streams.caller.nextLine(), "kept");
}

// A bare file name is not taken as a path: without the /F= prefix the host reports the missing
// name and leaves the folder empty.
TEST(MenuFunctionThirtyTwo, DataWithoutAFileNameSendsNothing) {
  TempDir downloads;
  SendFile send(downloads.slash());
  send.host.runMenuFunction(kSendFile, "BLT-7.ASC");
  EXPECT_NE(send.streams.notices.text().find("no /F= name"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(downloads.path));
}

// Every case runs twice, once with a sender installed and once copying into the download folder,
// so that both ways out obey the same confinement.
TEST(MenuFunctionThirtyTwo, OnlyFilesInsideTheDisplayDirectoryAreSentOrCopied) {
  TempDir display, elsewhere;
  display.write("BLT-7.ANS", "art");
  std::string outside = elsewhere.write("SECRET.TXT", "not for callers");
  ASSERT_EQ(symlink(outside.c_str(), (display.slash() + "OUT.ANS").c_str()), 0);
  ASSERT_EQ(symlink("BLT-7.ANS", (display.slash() + "IN.ANS").c_str()), 0);
  struct Case {
    std::string asked;  // after /F=
    std::string sent;   // the name and bytes handed to the sender; empty when nothing is sent
    std::string notice;
    bool logged;  // refused as leading out, which the sysop is told
  };
  const std::string refused = "only files of the display directory";
  // The path with ../ begins with the display directory's own text, so comparing prefixes would
  // let it through. The absent file differs from the refusals: it gets a notice, but no line in
  // the log about lying outside.
  const Case cases[] = {
      // The board's lookup ignores letter case; the sender gets the name as stored.
      {display.slash() + "blt-7.ans", "BLT-7.ANS=art", "sent by the line\n", false},
      {display.slash() + "BLT-9.ANS", "",
       "could not send " + display.slash() + "BLT-9.ANS: no such file", false},
      {outside, "", refused + ": " + outside + " was not sent", true},
      {display.slash() + "../" + std::filesystem::path(elsewhere.path).filename().string() +
           "/SECRET.TXT",
       "", refused, true},
      // A link is followed only as far as the display directory; the sender gets the name
      // the caller asked for.
      {display.slash() + "OUT.ANS", "", refused + ": " + display.slash() + "OUT.ANS was not sent",
       true},
      {display.slash() + "IN.ANS", "IN.ANS=art", "sent by the line\n", false},
  };
  for (bool bySender : {true, false}) {
    for (const Case& c : cases) {
      TempDir into;
      // A download folder is set in both rounds. With a sender present it must stay empty, which
      // shows that the sender takes precedence over copying.
      SendFile send(into.slash());
      send.hostData.displayDirectory = display.slash();
      std::vector<std::string> sent;
      if (bySender) {
        // The text returned here becomes the notice, with a line feed added. A failed read is
        // recorded as "unread", so it cannot pass for an empty file.
        send.host.fileSender = [&sent](InsideFile& file) {
          sent.push_back(file.name + "=" + file.file->readAll().value_or("unread"));
          return std::string("sent by the line");
        };
      }
      std::string logged;
      send.host.log = [&logged](const LogText& text) { logged += text.text() + "\n"; };
      send.host.runMenuFunction(kSendFile, "/F=" + c.asked);
      std::string notices = send.streams.notices.text();
      // The refusal must open the log. When it is absent, find gives npos, which is not 0, so the
      // comparison is false as the unlogged cases expect.
      EXPECT_EQ(logged.find("download of \"" + c.asked +
                            "\" refused: it lies outside the display "
                            "directory") == 0,
                c.logged)
          << c.asked << ": " << logged;
      if (bySender) {
        // Comparing the whole list also catches a sender that is called twice, or called for a
        // refused file.
        EXPECT_EQ(sent, c.sent.empty() ? std::vector<std::string>{} : std::vector{c.sent})
            << c.asked;
        EXPECT_TRUE(std::filesystem::is_empty(into.path)) << c.asked;
        EXPECT_NE(notices.find(c.notice), std::string::npos) << c.asked << ": " << notices;
      } else if (c.sent.empty()) {
        EXPECT_TRUE(std::filesystem::is_empty(into.path)) << c.asked;
        EXPECT_NE(notices.find(c.notice), std::string::npos) << c.asked << ": " << notices;
      } else {
        // Copied under the name asked for, with the bytes of the file it stands for.
        std::string name = c.sent.substr(0, c.sent.find('='));
        // The name is the part before the equals sign, so "IN.ANS=art" is looked for as IN.ANS.
        // The case's notice is not compared here, since its text comes from the sender.
        EXPECT_EQ(readWholeFile(into.slash() + name), "art") << c.asked << ": " << notices;
      }
    }
  }
}

// Where the caller is, for the sysop's view of who is on: a bulletin read, the menu's own
// screen, a file on its way, and back where they were.
TEST(Whereabouts, ReadingTheMenuAndADownloadAreToldAsTheyChange) {
  TempDir display;
  display.write("BLTMENU.ASC", "menu");
  display.write("BLT-2.ASC", "two");
  std::string file = display.write("BLT-7.ASC", "seven");
  SendFile send(std::nullopt);
  send.hostData.displayDirectory = display.slash();
  std::vector<std::string> told;
  send.host.whereabouts = [&told](const std::string& place) { told.push_back(place); };
  std::vector<std::string> duringSend;
  // The list is copied while the sender runs, because by the end more places have followed. Its
  // last entry proves that the download was announced before the sending began. With a sender set,
  // the host needs no download folder.
  send.host.fileSender = [&](InsideFile&) {
    duringSend = told;
    return std::string("sent");
  };
  send.host.moveTo("menu");
  send.host.runMenuFunction(kShowDisplayFile, "BLT-2");
  send.host.runMenuFunction(kSendFile, "/F=" + file);
  send.host.runMenuFunction(kShowDisplayFile, "BLTMENU");
  send.host.runMenuFunction(kShowDisplayFile, "BLTMENU");  // told once
  EXPECT_EQ(duringSend.back(), "downloading BLT-7.ASC");
  // The first call tells "menu" and the second "reading BLT-2". The download tells two places, its
  // own and then the one before it again. The first BLTMENU tells "menu", and the repeat adds
  // nothing because the place is unchanged.
  EXPECT_EQ(told, (std::vector<std::string>{"menu", "reading BLT-2", "downloading BLT-7.ASC",
                                            "reading BLT-2", "menu"}));
}

}  // namespace
}  // namespace quorvex
