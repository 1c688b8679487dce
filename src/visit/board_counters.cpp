/*
 * Keeps one BoardCounters in shared memory and renders such a block as Prometheus text. One
 * constructor makes the memory and starts the counters in it; mapHanded attaches to existing
 * memory through a descriptor and leaves the counts as they stand. metricsText works from a plain
 * reference and takes the node numbers from its caller.
 */
#include "visit/board_counters.h"

#include <new>
#include <type_traits>

namespace quorvex {

// Left in the memory as it is when unmapped: a node's unmapping must not end the counters.
static_assert(std::is_trivially_destructible_v<BoardCounters>);

SharedBoardCounters::SharedBoardCounters()
    : memory_(SharedMemory::make("quorvex-counters", sizeof(BoardCounters))) {
  // Without memory nothing is constructed, so data() stays null.
  if (memory_.data() != nullptr) new (memory_.data()) BoardCounters;
}

// Gives null unless the size matches BoardCounters exactly; constructing the counters again here
// would wipe counts already made.
std::unique_ptr<SharedBoardCounters> SharedBoardCounters::mapHanded(int fd) {
  SharedMemory memory = SharedMemory::mapHanded(fd);
  if (memory.size() != sizeof(BoardCounters)) return nullptr;
  return std::unique_ptr<SharedBoardCounters>(new SharedBoardCounters(std::move(memory)));
}

namespace {

// Goes once before the samples of its name, which the format wants grouped together.
void family(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// labels brings its own braces, or is empty for a bare name: {end="quit"} with 3 ends in
// {end="quit"} 3.
void sample(std::string& out, const char* name, const char* labels, uint64_t value) {
  out += name;
  out += labels;
  out += " " + std::to_string(value) + "\n";
}

}  // namespace

std::string metricsText(const BoardCounters& c, int busyNodes, int freeNodes) {
  std::string out;
  family(out, "quorvex_nodes", "gauge", "Nodes of this machine, busy or free.");
  sample(out, "quorvex_nodes", "{state=\"busy\"}", static_cast<uint64_t>(busyNodes));
  sample(out, "quorvex_nodes", "{state=\"free\"}", static_cast<uint64_t>(freeNodes));
  family(out, "quorvex_visits_total", "counter",
         "Visits (callers who reached the bulletins) by how they ended.");
  sample(out, "quorvex_visits_total", "{end=\"quit\"}", c.visitsQuit);
  sample(out, "quorvex_visits_total", "{end=\"hangup\"}", c.visitsHangup);
  sample(out, "quorvex_visits_total", "{end=\"idle\"}", c.visitsIdle);
  sample(out, "quorvex_visits_total", "{end=\"shutdown\"}", c.visitsShutdown);
  sample(out, "quorvex_visits_total", "{end=\"failure\"}", c.visitsFailure);
  family(out, "quorvex_logins_total", "counter", "Logins, accepted or refused.");
  sample(out, "quorvex_logins_total", "{result=\"accepted\"}", c.loginsAccepted);
  sample(out, "quorvex_logins_total", "{result=\"refused\"}", c.loginsRefused);
  family(out, "quorvex_downloads_total", "counter", "Files sent to callers.");
  sample(out, "quorvex_downloads_total", "", c.downloads);
  family(out, "quorvex_spool_length", "gauge", "Visit records waiting for the database.");
  // Read once, so the test and the printed value agree. A negative length prints as 0; cast
  // unchecked, -1 would print as 18446744073709551615.
  int64_t spool = c.spoolLength;
  sample(out, "quorvex_spool_length", "", static_cast<uint64_t>(spool < 0 ? 0 : spool));
  family(out, "quorvex_database_errors_total", "counter",
         "Failed database connections or statements.");
  sample(out, "quorvex_database_errors_total", "", c.databaseErrors);
  return out;
}

}  // namespace quorvex
