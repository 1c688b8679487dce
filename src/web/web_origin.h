// Which pages may open a call: a WebSocket handshake's Origin against the Host it was sent to.
#pragma once

#include <string_view>

namespace quorvex {

/// True when origin (the handshake's Origin header) is an http or https origin whose host and
/// port equal host (the Host header), or equals configured (--web-origin, empty for none).
bool originAllowed(std::string_view origin, std::string_view host, std::string_view configured);

}  // namespace quorvex
