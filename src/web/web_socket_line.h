// A caller in a browser: the page's WebSocket as a line. Keys arrive as text or binary
// messages; everything written goes out as one terminal frame (see web_frames.h).
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "line/line.h"

namespace quorvex {

/// Owns the connection: closed, pending operations finished, when the line goes.
class WebSocketLine final : public Line {
 public:
  struct Impl;  // the Beast stream, kept out of this header
  /// The caller on impl's WebSocket, its handshake done.
  explicit WebSocketLine(std::unique_ptr<Impl> impl);
  ~WebSocketLine() override;
  WebSocketLine(const WebSocketLine&) = delete;
  WebSocketLine& operator=(const WebSocketLine&) = delete;

  ReadStatus read(std::string& into, Deadline deadline) override;
  bool write(std::string_view bytes) override;
  /// The page's terminal is fixed at 80x25.
  WindowSize windowSize() override { return {80, 25}; }
  bool hungUp() const override;
  /// Over a network a sequence's tail may lag its ESC by a packet or two.
  std::chrono::milliseconds sequenceTail() const override { return std::chrono::milliseconds(500); }

  /// Hands the page a file to save as a browser download named name, bytes exactly as
  /// given; false when the caller is gone or name cannot be a file's name. When stop is
  /// set meanwhile the download ends unfinished: a message cannot be cut short, so the
  /// connection goes with it and the page saves nothing.
  bool sendDownload(std::string_view name, std::string_view bytes,
                    const volatile sig_atomic_t* stop = nullptr);
  /// Ends the call with a WebSocket close, waiting a moment for the page to answer it.
  void close();

 private:
  bool send(std::string_view head, std::string_view bytes, const volatile sig_atomic_t* stop);

  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvex
