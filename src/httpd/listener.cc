/*
 * Opens an IPv4 TCP listening socket and wraps its descriptor in a Listener, which closes it on
 * destruction unless Release has handed it over. Each failing step closes the descriptor it opened
 * and reports the requested "host:port" with that call's errno.
 */
#include "httpd/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace httpd {

base::Result<std::unique_ptr<Listener>> Listener::Listen(const std::string& host, uint16_t port) {
  std::string want = host + ":" + std::to_string(port);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
    return base::Fail("listen tcp " + want + ": invalid address");
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail(base::SystemError("listen tcp " + want + ": socket", errno));
  // SO_REUSEADDR lets the port be bound again while connections from an earlier run are still in
  // TIME_WAIT.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    // errno is saved first because close may overwrite it.
    int err = errno;
    close(fd);
    return base::Fail(base::SystemError("listen tcp " + want + ": bind", err));
  }
  if (listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    close(fd);
    return base::Fail(base::SystemError("listen tcp " + want + ": listen", err));
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  uint16_t bound = ntohs(sa.sin_port);
  return std::unique_ptr<Listener>(new Listener(fd, host + ":" + std::to_string(bound), bound));
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

// Leaving -1 behind makes the destructor skip close.
int Listener::Release() { return std::exchange(fd_, -1); }

}  // namespace httpd
