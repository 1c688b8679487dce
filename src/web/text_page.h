// One plain HTTP GET answered with a text page: what a metrics scraper asks of the board
// (served by the listener, over the same Beast HTTP as the page).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

/// The page for a request target ("/metrics"), or nothing for 404.
using TextPages = std::function<std::optional<std::string>(std::string_view target)>;

/// Reads one request head on fd (at most 8 KiB, within headTimeout) and answers it with
/// the page pages gives, as text/plain in Prometheus's version 0.0.4; closes fd.
void serveTextPage(int fd, const TextPages& pages,
                   std::chrono::milliseconds headTimeout = std::chrono::seconds(5));

}  // namespace quorvex
