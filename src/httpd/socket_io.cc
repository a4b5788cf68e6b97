/*
 * Gives pool handlers blocking reads and writes on a non-blocking socket. Each call first tries
 * with MSG_DONTWAIT. When the socket is not ready, it waits in poll for at most its timeout, then
 * tries again. A timed-out wait sets ETIMEDOUT, which is reported as "i/o timeout".
 */
#include "httpd/socket_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <vector>

namespace httpd {
namespace {

// Waits until fd is ready for events; false on a timeout (errno ETIMEDOUT) or a failure.
bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = poll(&p, 1, static_cast<int>(timeout.count()));
    if (n > 0) return true;
    if (n == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    // An interrupted poll starts over with the whole timeout.
    if (errno != EINTR) return false;
  }
}

std::string ErrorText(int err) { return err == ETIMEDOUT ? "i/o timeout" : base::ErrnoText(err); }

}  // namespace

base::Result<size_t> SocketIO::ReadSome(char* out, size_t n) const {
  for (;;) {
    ssize_t got = recv(fd, out, n, MSG_DONTWAIT);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    // Only a socket that is not ready leads to a wait. Any other error, or a wait that times out,
    // ends the read with errno's text.
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitReady(fd, POLLIN, readTimeout)) {
      return base::Fail("read: " + ErrorText(errno));
    }
  }
}

base::Error SocketIO::WriteAll(std::span<const std::string_view> pieces) const {
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (std::string_view p : pieces) {
    // Empty pieces are skipped, so with only empty pieces nothing is sent.
    if (!p.empty()) iov.push_back({const_cast<char*>(p.data()), p.size()});
  }
  size_t first = 0;
  while (first < iov.size()) {
    msghdr msg{};
    msg.msg_iov = iov.data() + first;
    // At most IOV_MAX entries go in one call, and the rest follow in later rounds.
    msg.msg_iovlen = std::min<size_t>(iov.size() - first, IOV_MAX);
    ssize_t sent = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitReady(fd, POLLOUT, writeTimeout)) {
        return base::Error("write: " + ErrorText(errno));
      }
      continue;
    }
    // Walks a partial send through the entries. With pieces of 3 and 5 bytes and 4 sent, the first
    // entry is used up, the second starts one byte in with 4 left, and the next sendmsg sends only
    // those.
    for (auto left = static_cast<size_t>(sent); left > 0;) {
      size_t take = std::min(left, iov[first].iov_len);
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + take;
      iov[first].iov_len -= take;
      left -= take;
      if (iov[first].iov_len == 0) ++first;
    }
  }
  return {};
}

}  // namespace httpd
