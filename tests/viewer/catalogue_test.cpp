// The catalogue over real directories with real file times.
#include "viewer/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "host/real_file_system.h"
#include "support/no_caller_host.h"
#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

using ::testing::ElementsAreArray;

/// Builds the catalogue of a real directory for a caller last seen at lastCall.
struct Scan {
  // The members are built before this body runs, so the directory and the caller go into hostData
  // after state was made from it, but before buildCatalogue reads them. The scan has to stay the
  // last step, or it would search without a directory or with the wrong root name.
  explicit Scan(const TempDir& dir, UserRecord lastCall, std::string rootName = "BLT-") {
    hostData.displayDirectory = dir.slash();
    hostData.user = lastCall;
    state.RootName = std::move(rootName);
    tooHigh = buildCatalogue(state);
  }
  NoCallerHost host;
  HostData hostData;
  RealFileSystem files;
  // Must stay below host, hostData and files: members are initialised in the order of declaration,
  // and state is built from those three.
  RunState state{host, hostData, files};
  // Holds the name of the file that stopped the scan, and is empty when the scan ran to its end.
  std::optional<std::string> tooHigh;
};

/// The entries that are not Absent.
std::map<int, BulletinState> present(const BulletinTable& table) {
  // Comparing this whole map, not single entries, lets a test also fail on an entry that should
  // have stayed Absent.
  std::map<int, BulletinState> entries;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] != Absent) entries[static_cast<int>(i)] = table[i];
  }
  return entries;
}

// The last call is known to the minute, so the seconds of a file time must not count: against
// 14:27 a file of 14:27:59 is Old and one of 14:28:00 is New. The cases after that catch a
// comparison of the fields in the wrong order. For instance, 15:01 has a smaller minute than 14:27
// but is later, and 28 February has a larger day than 5 March but is earlier.
TEST(Catalogue, ComparesTheFileTimeWithTheLastCallToTheMinute) {
  struct {
    const char* what;
    UserRecord lastCall;
    time_t modified;
    BulletinState expected;
  } cases[] = {
      {"same minute, first second", lastCallAt(2024, 3, 5, 14, 27),
       localTime(2024, 3, 5, 14, 27, 0), Old},
      {"same minute, last second", lastCallAt(2024, 3, 5, 14, 27),
       localTime(2024, 3, 5, 14, 27, 59), Old},
      {"one minute later", lastCallAt(2024, 3, 5, 14, 27), localTime(2024, 3, 5, 14, 28, 0), New},
      {"one minute earlier", lastCallAt(2024, 3, 5, 14, 27), localTime(2024, 3, 5, 14, 26, 59),
       Old},
      {"later hour, smaller minute", lastCallAt(2024, 3, 5, 14, 27), localTime(2024, 3, 5, 15, 1),
       New},
      {"next day, earlier hour", lastCallAt(2024, 3, 5, 14, 27), localTime(2024, 3, 6, 0, 0), New},
      {"earlier month, later day", lastCallAt(2024, 3, 5, 14, 27), localTime(2024, 2, 28, 23, 59),
       Old},
      {"previous year's end", lastCallAt(2024, 1, 1, 0, 0), localTime(2023, 12, 31, 23, 59), Old},
      // From 2044 on the top bit of the DOS date is set: the year field must read unsigned.
      {"2045 against 2044", lastCallAt(2044, 12, 31, 23, 59), localTime(2045, 1, 1, 0, 0), New},
      {"2044 against 2045", lastCallAt(2045, 1, 1, 0, 0), localTime(2044, 12, 31, 23, 59), Old},
      {"2045 against 2030", lastCallAt(2030, 6, 1, 12, 0), localTime(2045, 6, 1, 12, 0), New},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("BLT-5.ANS", "five", c.modified);
    Scan scan(dir, c.lastCall);
    EXPECT_FALSE(scan.tooHigh) << c.what;
    EXPECT_EQ(present(scan.state.table), (std::map<int, BulletinState>{{5, c.expected}})) << c.what;
  }
}

// New must stick once a file has earned it. With the last call on 5 March, the .ANS file of 9
// March sets entry 5 to New; the .ASC file of 1 March is met next and must not set it back to Old.
// The second case, with the ages swapped, fails if the first file alone decides.
TEST(Catalogue, ABulletinIsNewWhenAnyOfItsFilesIsNewer) {
  const time_t before = localTime(2024, 3, 1, 9, 0);
  const time_t after = localTime(2024, 3, 9, 9, 0);
  struct {
    time_t colourFile, plainFile;
    BulletinState expected;
  } cases[] = {
      {after, before, New},  // the older .ASC comes last in the search
      {before, after, New},
      {after, after, New},
      {before, before, Old},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("BLT-5.ANS", "colour", c.colourFile);
    dir.write("BLT-5.ASC", "plain", c.plainFile);
    Scan scan(dir, lastCallAt(2024, 3, 5, 12, 0));
    EXPECT_EQ(scan.state.table[5], c.expected)
        << "ANS " << (c.colourFile == after ? "newer" : "older") << ", ASC "
        << (c.plainFile == after ? "newer" : "older");
  }
}

// The stamp of 9 March is after the last call, so whatever is recorded shows up as New. The
// eight-character limit in the test's name is not enforced on the stem: BLT-7.ANSI is left out for
// its long extension, while the next test has BLT-4294967303.ANS reported.
TEST(Catalogue, TakesOnlyEightDotThreeNamesWithAnAExtension) {
  TempDir dir;
  const time_t stamp = localTime(2024, 3, 9, 9, 0);
  // The positive numbers here, 1 to 7, appear in none of the accepted names, so a name taken by
  // mistake adds a key to the map. Negative numbers get no entry. The last name is one below the
  // 32-bit minimum: wrapped, it would read as 2147483647 and be reported as too high.
  for (const char* name : {"BLT-1.ASC.bak", "BLT-1.ANS~", "BLT-2.TXT", "BLT-3", "OTHER-4.ANS",
                           "XBLT-6.ANS", "BLT-7.ANSI", "BLT--9.ANS", "BLT--2147483649.ANS"}) {
    dir.write(name, "not a bulletin", stamp);
  }
  // The number is read up to the first character that is no digit, so 12X gives 12, X gives 0 and
  // 013 gives 13. Letter case does not matter, an extension of just A is enough, and 998 is the
  // last number that fits the table.
  for (const char* name : {"blt-8.ans", "BLT-10.A01", "Blt-11.aSc", "BLT-12X.ASC", "BLT-X.ANS",
                           "BLT-013.ANS", "BLT-998.ANS", "BLT-20.A"}) {
    dir.write(name, "bulletin", stamp);
  }
  mkdir((dir.path + "/BLT-30.ANS").c_str(), 0755);  // a directory is no bulletin
  Scan scan(dir, lastCallAt(2024, 3, 5, 12, 0));
  EXPECT_FALSE(scan.tooHigh);
  EXPECT_EQ(
      present(scan.state.table),
      (std::map<int, BulletinState>{
          {0, New}, {8, New}, {10, New}, {11, New}, {12, New}, {13, New}, {20, New}, {998, New}}));
}

// The table ends at 998, so 999 is the first number to stop the scan. 4294967303 is 2^32 + 7,
// hence the 7 a wrapping read would give, and the twenty nines do not fit in 64 bits either. The
// last case depends on the order being case-sensitive: capital B sorts before small b, so
// BLT-9990.ANS is met first. Ignoring case, blt-999.a01 would win, as a dot sorts before 0.
TEST(Catalogue, StopsAtTheFirstFileNumberedAboveTheTable) {
  struct {
    std::vector<std::string> names;
    const char* reported;
  } cases[] = {
      {{"BLT-1.ANS", "BLT-999.ANS", "BLT-3.ANS"}, "BLT-999.ANS"},
      {{"BLT-1000.ASC"}, "BLT-1000.ASC"},
      // Read with wrapping atoi this would be bulletin 7.
      {{"BLT-4294967303.ANS"}, "BLT-4294967303.ANS"},
      {{"BLT-99999999999999999999.ANS"}, "BLT-99999999999999999999.ANS"},
      {{"blt-999.a01", "BLT-9990.ANS"}, "BLT-9990.ANS"},  // the search yields names in order
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const std::string& name : c.names) dir.write(name, "x", localTime(2024, 3, 9, 9, 0));
    Scan scan(dir, lastCallAt(2024, 3, 5, 12, 0));
    // An empty optional equals no string, so a scan that ran to its end fails here too.
    EXPECT_EQ(scan.tooHigh, std::optional<std::string>(c.reported));
  }
}

// The folder is found with either slash and in any letter case, and the number is read after B-,
// not after the whole root name. B-5.ANS lies outside the folder and BLT-6.ANS has another root,
// so entries 5 and 6 must stay Absent. Entry 14 is Old because its file dates from 1 March, before
// the last call.
TEST(Catalogue, ARootNameWithADirectoryPartReadsTheNumberAfterItsLastPart) {
  for (const char* rootName : {"BULL\\B-", "BULL/B-", "bull\\b-"}) {
    TempDir dir;
    const time_t stamp = localTime(2024, 3, 9, 9, 0);
    dir.write("Bull/B-3.ANS", "three", stamp);
    dir.write("Bull/b-14.asc", "fourteen", localTime(2024, 3, 1, 9, 0));
    dir.write("B-5.ANS", "outside the folder", stamp);
    dir.write("BLT-6.ANS", "default root", stamp);
    Scan scan(dir, lastCallAt(2024, 3, 5, 12, 0), rootName);
    EXPECT_FALSE(scan.tooHigh) << rootName;
    EXPECT_EQ(present(scan.state.table), (std::map<int, BulletinState>{{3, New}, {14, Old}}))
        << rootName;
  }
}

TEST(Catalogue, AnEmptyOrMissingDirectoryLeavesEveryEntryAbsent) {
  TempDir dir;
  Scan empty(dir, lastCallAt(2024, 3, 5, 12, 0));
  EXPECT_TRUE(present(empty.state.table).empty());
  // The folder GONE is not there. The scan must treat that like a folder without files and report
  // no name.
  Scan missing(dir, lastCallAt(2024, 3, 5, 12, 0), "GONE/BLT-");
  EXPECT_TRUE(present(missing.state.table).empty());
  EXPECT_FALSE(missing.tooHigh);
}

/// A real board: the module and its profile beside a display directory.
struct RealBoard {
  // The text in general lands inside the [General] section, so it must be whole lines, each with
  // its newline. An empty string leaves ListNew out of the profile, and the tests that pass one
  // expect the list of updated bulletins before the prompt.
  explicit RealBoard(std::string general = "ListNew=False\n") {
    hostData.displayDirectory = dir.slash() + "disp/";
    hostData.user = lastCallAt(2024, 3, 5, 12, 0);
    dir.write("disp/MENU.ASC", "menu screen");
    dir.write("QUORVEX.INI",
              "[General]\nShowFile=MENU\n" + general + kColourPrompts + kMonoPrompts);
  }
  // The two times lie as close to the last call at 12:00 as they can: 12:01 is the first minute
  // that counts as new, and 12:00:59 is the last second that does not.
  void add(const std::string& name, bool isNew) {
    dir.write("disp/" + name, "bulletin",
              isNew ? localTime(2024, 3, 5, 12, 1) : localTime(2024, 3, 5, 12, 0, 59));
  }
  // QUORVEX.EXE is just a path here, no such file is written; what matters is that it names the
  // directory holding QUORVEX.INI.
  VisitResult run(const std::string& input) {
    return visit(files, hostData, dir.slash() + "QUORVEX.EXE", {}, input);
  }
  TempDir dir;
  HostData hostData;
  RealFileSystem files;
};

// The menu must not appear although bulletin 7 is new: the message, one Enter and the closing
// screen are the whole run. The message gives 999 as the limit for both names, followed by the
// file's name and not its number.
TEST(CatalogueVisit, ANumberAboveTheTableEndsTheRunWithItsMessage) {
  for (const char* name : {"BLT-999.ANS", "BLT-4294967303.ANS"}) {
    RealBoard board;
    board.add("BLT-7.ANS", true);
    board.add(name, true);
    VisitResult result = board.run("\n");
    // The adjacent literals and the name form a single trace line. In the raw literals \x01 is
    // four characters of text, the way the trace spells a control byte.
    Lines expected = cat({{R"(write "\x01)"
                           R"(Bulletin number exceeds max ( \x03)"
                           "999"
                           R"(\x01 ): '\x07)" +
                               std::string(name) + R"(\x01'")",
                           kEnterAfterMessage},
                          closingScreen()});
    EXPECT_THAT(result.trace, ElementsAreArray(expected)) << name;
  }
}

TEST(CatalogueVisit, OnlyTheNewerFileOfABulletinMakesItListedAsUpdated) {
  for (const char* newer : {"BLT-5.ANS", "BLT-5.ASC"}) {
    RealBoard board("");
    // The std::string makes this compare the text; two plain literals would be compared by
    // address.
    board.add("BLT-5.ANS", newer == std::string("BLT-5.ANS"));
    board.add("BLT-5.ASC", newer == std::string("BLT-5.ASC"));
    board.add("BLT-6.ASC", false);
    VisitResult result = board.run("Q\n");
    EXPECT_THAT(
        result.trace,
        ElementsAreArray(cat({menuScreen(),
                              {R"(write "\x0a")", R"(write "Bulletins updated: ")", R"(write "5")",
                               R"(write "\x0a")", R"(write "C-Menu>")", R"(readLine 4 0x80 "Q")"},
                              closingScreen()})))
        << newer << " newer";
  }
}

// Both files read as number 0 and share entry 0, which becomes New. The list still says None, and
// 0, X and 00 each lead straight back to the menu screen without a message.
TEST(CatalogueVisit, BulletinZeroIsRecordedButNoCommandReachesIt) {
  RealBoard board("");
  board.add("BLT-X.ANS", true);
  board.add("BLT-0.ANS", true);
  VisitResult result = board.run("0\nX\n00\nQ\n");
  Lines unlisted = {R"(write "\x0a")", R"(write "Bulletins updated: ")", R"(write "None.\x0a")",
                    R"(write "C-Menu>")"};
  EXPECT_THAT(result.trace, ElementsAreArray(cat({menuScreen(),
                                                  unlisted,
                                                  {R"(readLine 4 0x80 "0")"},
                                                  menuScreen(),
                                                  unlisted,
                                                  {R"(readLine 4 0x80 "X")"},
                                                  menuScreen(),
                                                  unlisted,
                                                  {R"(readLine 4 0x80 "00")"},
                                                  menuScreen(),
                                                  unlisted,
                                                  {R"(readLine 4 0x80 "Q")"},
                                                  closingScreen()})));
}

TEST(CatalogueVisit, AutoReadWithOnlyBulletinZeroNewRunsTheReaderWhichShowsNothing) {
  // Not the quiet end: the closing screen follows the reading, which shows nothing.
  RealBoard onlyZero("ListNew=False\nAutoRead=True\n");
  onlyZero.add("BLT-X.ANS", true);
  EXPECT_THAT(onlyZero.run("").trace, ElementsAreArray(closingScreen()));

  RealBoard newOnly("ListNew=False\nAutoRead=True\nNewOnly=True\n");
  newOnly.add("BLT-X.ANS", true);
  newOnly.add("BLT-4.ANS", false);
  EXPECT_THAT(newOnly.run("").trace, ElementsAreArray(closingScreen()));

  // Without NewOnly the old bulletins are read once entry 0 counts as new.
  RealBoard all("ListNew=False\nAutoRead=True\n");
  all.add("BLT-X.ANS", true);
  all.add("BLT-4.ANS", false);
  // The single Enter answers the C-Auto> prompt after BLT-4. Entry 0 starts the reading but adds
  // no line of its own to the trace.
  EXPECT_THAT(
      all.run("\n").trace,
      ElementsAreArray(cat({{R"(menu 5 "BLT-4")"}, prompt("C-Auto>", ""), closingScreen()})));
}

// The display call gets the root name and number without directory or extension, while the send
// needs the full path with .ASC. The input runs in step with that: 3 and an empty line for the
// showing, then D, 3 and S for the plain file, then Q.
TEST(CatalogueVisit, ARootNameWithADirectoryPartNamesTheFilesItShowsAndSends) {
  RealBoard board("ListNew=False\nRootName=BULL\\B-\n");
  board.dir.write("disp/bull/B-3.ANS", "bulletin three", localTime(2024, 3, 5, 12, 1));
  board.dir.write("disp/bull/B-3.ASC", "plain three", localTime(2024, 3, 5, 12, 1));
  VisitResult result = board.run("3\n\nD\n3\nS\nQ\n");
  EXPECT_THAT(
      result.trace,
      ElementsAreArray(
          cat({menuScreen(),
               prompt("C-Menu>", "3"),
               {R"(write "\x0c")", R"(menu 5 "BULL\\B-3")", kEnterWait},
               menuScreen(),
               prompt("C-Menu>", "D"),
               {R"(write "\x0a\x07)"
                R"(Enter number of bulletin to download: ")",
                R"(readLine 4 0x83 "3")"},
               {kWhichForm},
               {R"(waitForKey "AS" "S")",
                "menu 32 " + quoteTrace("/F=" + board.hostData.displayDirectory + "BULL\\B-3.ASC")},
               menuScreen(),
               prompt("C-Menu>", "Q"),
               closingScreen()})));
  // The trace records just the name asked for. This shows that BULL\B-3 really led to the file in
  // the lower-case folder bull.
  EXPECT_NE(result.screen.find("bulletin three"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::testing
