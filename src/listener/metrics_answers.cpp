// The metrics page, each request answered by a short-lived child of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "listener/listener_state.h"
#include "visit/board_counters.h"
#include "web/text_page.h"

namespace quorvex {
namespace {

/// Metrics answers in progress at once, each in a child of its own; more are closed at once,
/// so a flood of scrapes never forks more than this.
constexpr size_t kMostMetricsAnswers = 4;

}  // namespace

void Listener::answerMetrics() {
  for (;;) {
    int fd = accept4(metrics_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (metricsAnswers_.size() >= kMostMetricsAnswers) {
      close(fd);
      continue;
    }
    int busy = table_.busy();
    pid_t pid = fork();
    if (pid > 0) metricsAnswers_.push_back(pid);
    if (pid == 0) {
      closeAllBut({fd});
      // A child of its own, so a slow scraper never holds the listener.
      serveTextPage(fd, [&](std::string_view target) -> std::optional<std::string> {
        if (target != "/metrics" || counters_ == nullptr) return std::nullopt;
        return metricsText(*counters_, busy, table_.maxNodes() - busy);
      });
      _exit(0);
    }
    close(fd);
  }
}

}  // namespace quorvex
