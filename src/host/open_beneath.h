// Opening a caller's file once, confined to a folder: the kernel's openat2 with
// RESOLVE_BENEATH, or our own walk of the path one component at a time with O_NOFOLLOW, where
// the kernel has no openat2 or cannot give the answer the board wants (letter case folded, an
// absolute link that points back inside).
#pragma once

#include <string_view>

#include "host/file_system.h"

namespace quorvex {

/// How openBeneath confines the path.
enum class Confiner {
  Kernel,  // openat2 first; the walk only where it gives no answer
  Walk,    // the walk alone, as on a kernel without openat2
};

/// Opens relative (either separator) beneath the folder open at folderFd, for reading, without
/// blocking on a FIFO or taking a terminal. A component that does not exist as written is
/// matched without regard to letter case; a link is followed (at most 40 of them) while it
/// stays inside, an absolute one too when it names the folder's own real path; ".." never
/// climbs above the folder. Only a regular file is given back open.
InsideFile openBeneath(int folderFd, std::string_view relative,
                       Confiner confiner = Confiner::Kernel);

}  // namespace quorvex
