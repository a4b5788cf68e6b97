#include "httpd/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <semaphore>
#include <thread>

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
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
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

Listener::~Listener() { close(fd_); }

base::Result<int> Listener::Accept() {
  for (;;) {
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return c;
    int err = errno;
    // A connection that died in the backlog, or a shortage that may pass, is not the end.
    if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
    if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    return base::Fail(base::SystemError("accept tcp " + addr_, err));
  }
}

void Listener::Close() { shutdown(fd_, SHUT_RDWR); }

base::Error Serve(Listener& listener, Handler handler) {
  static std::counting_semaphore<kMaxConnections> slots(kMaxConnections);
  auto shared = std::make_shared<const Handler>(std::move(handler));
  for (;;) {
    slots.acquire();
    auto fd = listener.Accept();
    if (!fd) {
      slots.release();
      return fd.error();
    }
    int one = 1;
    setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread([fd = *fd, shared] {
      ServeConnection(fd, *shared);
      slots.release();
    }).detach();
  }
}

}  // namespace httpd
