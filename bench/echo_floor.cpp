// The floor the board's keystroke echo is measured against: a bare fork-per-connection echo
// server, a child per connection that writes back every byte it reads. Nothing a node does
// beyond that (telnet, the module, rendering) is in it.
//
// Usage: echo_floor [PORT]   (prints "echo floor on 127.0.0.1 port N" once listening)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  signal(SIGCHLD, SIG_IGN);  // children are reaped by the kernel
  int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0));
  socklen_t length = sizeof address;
  if (bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listening, 4096) != 0 ||
      getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("echo_floor");
    return 1;
  }
  std::printf("echo floor on 127.0.0.1 port %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    int fd = accept(listening, nullptr, nullptr);
    if (fd < 0) continue;
    if (fork() == 0) {
      close(listening);
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      char buffer[4096];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t sent = 0, n; sent < got; sent += n) {
          if ((n = write(fd, buffer + sent, static_cast<size_t>(got - sent))) <= 0) _exit(0);
        }
      }
      _exit(0);
    }
    close(fd);
  }
}
