#include "visit/visit_exit_status.h"

#include <cstdio>

namespace quorvex {

int exitStatusOfVisit(CallEnd end, Trace& trace, const std::optional<std::string>& traceFile) {
  int status = end == CallEnd::Failure ? 1 : 0;
  // The caller's screen is left as it is; the sysop is pointed at the check.
  if (end == CallEnd::FailureMessage) std::fputs(kCheckHint, stderr);
  if (!trace.close()) {
    std::fprintf(stderr, "quorvex: --trace: could not write all of %s\n",
                 traceFile.value_or("the trace").c_str());
    status = 1;
  }
  return status;
}

}  // namespace quorvex
