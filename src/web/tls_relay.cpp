#include "web/tls_relay.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "line/poll_timeout.h"

namespace quorvex {
namespace {

/// Bytes held for one side before the other is no longer read: the slow side holds the
/// fast one back instead of growing memory.
constexpr size_t kMostHeld = 256 * 1024;
constexpr size_t kChunk = 16 * 1024;

/// Moves what TLS has written for the network into toNet.
void takeOutput(SSL* ssl, std::string& toNet) {
  char buffer[kChunk];
  int got;
  while ((got = BIO_read(SSL_get_wbio(ssl), buffer, sizeof buffer)) > 0) {
    toNet.append(buffer, static_cast<size_t>(got));
  }
}

/// Sends what fd takes of bytes now; false when fd is broken.
bool sendSome(int fd, std::string& bytes, bool& progressed) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.erase(0, static_cast<size_t>(sent));
      progressed = true;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

enum class Received { Data, WouldBlock, Ended };

/// Reads what fd has into into.
Received receiveSome(int fd, std::string& into) {
  char buffer[kChunk];
  for (;;) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      into.assign(buffer, static_cast<size_t>(got));
      return Received::Data;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::WouldBlock;
    return Received::Ended;  // closed, or broken
  }
}

/// Waits for events on fd until deadline; the events that came, 0 on the deadline.
short waitFor(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, pollTimeout(deadline));
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? entry.revents : 0;
}

/// Sends all of bytes to fd before deadline; false when it could not.
bool sendAll(int fd, std::string& bytes, Clock::time_point deadline) {
  bool progressed = false;
  while (!bytes.empty()) {
    if (!sendSome(fd, bytes, progressed)) return false;
    if (!bytes.empty() && (waitFor(fd, POLLOUT, deadline) & POLLOUT) == 0) return false;
  }
  return true;
}

/// Decrypts what TLS holds into toApp; false once the browser's side is over (its close, or
/// a broken record).
bool decrypt(SSL* ssl, std::string& toApp) {
  char buffer[kChunk];
  for (;;) {
    int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got > 0) {
      toApp.append(buffer, static_cast<size_t>(got));
      continue;
    }
    return SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ;
  }
}

/// One relay between its two sockets: what each way holds, and which side is done.
class Relay {
 public:
  /// Between net, where the handshake on ssl is done, and app.
  Relay(SSL* ssl, int net, int app, std::chrono::milliseconds writeStall)
      : ssl_(ssl), net_(net), app_(app), writeStall_(writeStall) {
    // The handshake's last read may have brought the first request with it.
    if (!decrypt(ssl_, toApp_)) netDone_ = true;
  }

  /// One round of waiting and moving bytes; false when the relay is over.
  bool step() {
    takeOutput(ssl_, toNet_);
    if (appDone_ && toNet_.empty()) return false;
    if (netDone_ && toApp_.empty()) return false;
    pollfd fds[2] = {{net_, 0, 0}, {app_, 0, 0}};
    if (!netDone_ && !appDone_ && toApp_.size() < kMostHeld) fds[0].events |= POLLIN;
    if (!toNet_.empty()) fds[0].events |= POLLOUT;
    if (!appDone_ && toNet_.size() < kMostHeld) fds[1].events |= POLLIN;
    if (!toApp_.empty()) fds[1].events |= POLLOUT;
    int timeout = toNet_.empty() ? -1 : pollTimeout(lastProgress_ + writeStall_);
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;  // the browser took nothing for the whole stall bound
    return fromNet(fds[0].revents) && toNetSide(fds[0].revents) && fromApp(fds[1].revents) &&
           toAppSide(fds[1].revents);
  }

 private:
  /// Takes what the browser sent; false when its socket failed.
  bool fromNet(short events) {
    if ((events & POLLERR) != 0) return false;
    if ((events & (POLLIN | POLLHUP)) == 0) return true;
    std::string bytes;
    Received got = receiveSome(net_, bytes);
    if (got == Received::Ended) {
      netDone_ = true;
    } else if (got == Received::Data) {
      BIO_write(SSL_get_rbio(ssl_), bytes.data(), static_cast<int>(bytes.size()));
      if (!decrypt(ssl_, toApp_)) netDone_ = true;
    }
    return true;
  }

  /// Sends TLS's records on to the browser; false when its socket is broken.
  bool toNetSide(short events) {
    if ((events & POLLOUT) == 0) return true;
    bool progressed = false;
    if (!sendSome(net_, toNet_, progressed)) return false;
    if (progressed) lastProgress_ = Clock::now();
    return true;
  }

  /// Encrypts what the program wrote; false when TLS cannot.
  bool fromApp(short events) {
    if ((events & (POLLIN | POLLHUP | POLLERR)) == 0 || appDone_) return true;
    std::string bytes;
    Received got = receiveSome(app_, bytes);
    if (got == Received::Ended) {
      closeApp();
    } else if (got == Received::Data) {
      if (toNet_.empty()) lastProgress_ = Clock::now();  // the stall counts from here
      if (SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0) return false;
    }
    return true;
  }

  /// Hands the browser's bytes to the program; a broken end of the program's closes it.
  bool toAppSide(short events) {
    if ((events & (POLLOUT | POLLERR | POLLHUP)) == 0 || toApp_.empty()) return true;
    bool progressed = false;
    if (!sendSome(app_, toApp_, progressed)) closeApp();
    return true;
  }

  /// The program is done with the call: TLS's close goes out after what it sent.
  void closeApp() {
    appDone_ = true;
    toApp_.clear();
    if (toNet_.empty()) lastProgress_ = Clock::now();
    SSL_shutdown(ssl_);
  }

  SSL* ssl_;
  int net_;
  int app_;
  std::chrono::milliseconds writeStall_;
  std::string toNet_;     // TLS records for the browser
  std::string toApp_;     // the browser's bytes for the program
  bool netDone_ = false;  // the browser has sent all it will
  bool appDone_ = false;  // the program has closed its end
  Clock::time_point lastProgress_ = Clock::now();
};

}  // namespace

bool tlsHandshake(SSL* ssl, int net, std::string_view early,
                  std::chrono::milliseconds handshakeTime) {
  const Clock::time_point deadline = Clock::now() + handshakeTime;
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (in == nullptr || out == nullptr) {
    BIO_free(in);
    BIO_free(out);
    return false;
  }
  // An empty buffer means "more to come", not the end.
  BIO_set_mem_eof_return(in, -1);
  BIO_set_mem_eof_return(out, -1);
  SSL_set_bio(ssl, in, out);
  SSL_set_accept_state(ssl);
  if (!early.empty()) BIO_write(in, early.data(), static_cast<int>(early.size()));
  std::string toNet;
  for (;;) {
    int done = SSL_do_handshake(ssl);
    takeOutput(ssl, toNet);
    if (done == 1) return sendAll(net, toNet, deadline);
    if (SSL_get_error(ssl, done) != SSL_ERROR_WANT_READ) {
      sendAll(net, toNet, deadline);  // the alert, for the browser to show
      return false;
    }
    if (!sendAll(net, toNet, deadline)) return false;
    if ((waitFor(net, POLLIN, deadline) & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
    std::string bytes;
    if (receiveSome(net, bytes) == Received::Ended) return false;
    BIO_write(in, bytes.data(), static_cast<int>(bytes.size()));
  }
}

void relayTls(SSL* ssl, int net, int app, std::chrono::milliseconds writeStall) {
  Relay relay(ssl, net, app, writeStall);
  while (relay.step()) {
  }
  // Shut, not only closed: the program may hold a copy of net to watch its progress.
  ::shutdown(net, SHUT_RDWR);
  ::shutdown(app, SHUT_RDWR);
  ::close(net);
  ::close(app);
}

}  // namespace quorvex
