// buildCatalogue asked to collect: every file is recorded, and the scan reads on past files
// numbered above the table.
#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "support/no_caller_host.h"
#include "viewer/catalogue.h"
#include "viewer_fixture.h"

namespace quorvex::testing {
namespace {

TEST(CatalogueFindings, RecordsEveryFileAndGivesTheFirstTooHighName) {
  NoCallerHost host;
  HostData hostData;
  hostData.displayDirectory = "/dsp/";
  hostData.user = lastCallAt(2025, 6, 1, 12, 0);
  MemoryFileSystem files;
  // Sorted by name: the too-high files come before and between the good ones.
  files.addFile("/dsp/BLT-1000.ANS", "x", kOldDate);
  files.addFile("/dsp/BLT-3.ANS", "x", kNewDate);
  files.addFile("/dsp/BLT--2.ASC", "x", kOldDate);
  files.addFile("/dsp/BLT-999.ASC", "x", kOldDate);
  files.addFile("/dsp/BLT-9.ASC", "x", kOldDate);
  RunState state(host, hostData, files);

  CatalogueFindings found;
  EXPECT_EQ(buildCatalogue(state, &found), "BLT-1000.ANS");
  std::vector<std::pair<std::string, int>> seen;
  for (const CataloguedFile& file : found.files) seen.emplace_back(file.name, file.number);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"BLT--2.ASC", -2},
                                                            {"BLT-1000.ANS", 1000},
                                                            {"BLT-3.ANS", 3},
                                                            {"BLT-9.ASC", 9},
                                                            {"BLT-999.ASC", 999}}));
  EXPECT_EQ(state.table[3], New);
  EXPECT_EQ(state.table[9], Old);  // found after the first too-high file

  // Without a sink the run's scan still stops at the first one.
  RunState run(host, hostData, files);
  EXPECT_EQ(buildCatalogue(run), "BLT-1000.ANS");
}

}  // namespace
}  // namespace quorvex::testing
