// The libFuzzer wrapper of one entry point, chosen at build time by QUORVEX_FUZZ_ENTRY.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvex::fuzz::QUORVEX_FUZZ_ENTRY(data, size);
  return 0;
}
