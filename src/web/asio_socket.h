// The web form's sockets under Asio: taking over a connected socket, and the one way this code
// waits for Asio with a deadline. Every wait here runs the io_context itself, one handler at a
// time, so the process serving a connection needs no thread of its own for it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>

#include "line/line.h"

namespace quorvex {

namespace web_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

/// Makes socket the connected stream socket fd; false when fd is none (fd is then not taken).
bool adoptSocket(tcp::socket& socket, int fd);

/// Runs one ready handler of io, waiting for one until deadline; false when none came.
/// A deadline already past still takes what the socket has, without waiting.
inline bool runOne(asio::io_context& io, Deadline deadline) {
  if (io.stopped()) io.restart();
  if (deadline <= Clock::now()) return io.poll_one() > 0;
  return io.run_one_until(deadline) > 0;
}

/// Runs io's handlers until done() holds or deadline passes; false on the deadline.
template <class Done>
bool runUntil(asio::io_context& io, Done done, Deadline deadline) {
  while (!done()) {
    if (!runOne(io, deadline)) return done();
  }
  return true;
}

/// Runs io's handlers until done() holds, however long: for operations already cancelled.
template <class Done>
void drain(asio::io_context& io, Done done) {
  while (!done()) {
    if (io.stopped()) io.restart();
    if (io.run_one() == 0) return;
  }
}

/// How an operation given to completeOrClose ended.
struct Completion {
  bool inTime = false;      // it completed before the deadline; otherwise the socket is closed
  beast::error_code error;  // what the operation itself reported
};

/// Starts one asynchronous operation on socket by calling start(handler) and runs io until
/// it completes. At deadline a browser that is too slow or silent loses the connection: the
/// socket is closed and io runs on until the cancelled operation has finished, so nothing it
/// refers to is used after this returns.
template <class Start>
Completion completeOrClose(asio::io_context& io, tcp::socket& socket, Deadline deadline,
                           Start start) {
  bool done = false;
  Completion completion;
  start([&](beast::error_code error, auto&&...) {
    completion.error = error;
    done = true;
  });
  completion.inTime = runUntil(
      io, [&] { return done; }, deadline);
  if (!completion.inTime) {
    beast::error_code ignored;
    socket.close(ignored);
    drain(io, [&] { return done; });
  }
  return completion;
}
}  // namespace web_detail

}  // namespace quorvex
