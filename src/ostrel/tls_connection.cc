/*
 * Opens TCP connections within a deadline and wraps them in OpenSSL TLS, with the certificate
 * check configured through a pin record. dialTCP resolves the authority and tries each address in
 * turn with nonblocking connects. waitReady polls in short slices so that a stopped context is
 * noticed within about 50 ms. dialPinned runs the handshake on the nonblocking socket and then
 * makes it blocking, so Read and Write block inside OpenSSL afterwards. Close only shuts the
 * socket down; the destructor frees the SSL objects and closes the descriptor.
 */
#include "ostrel/tls_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>

#include "base/net.h"
#include "ostrel/authority.h"
#include "ostrel/openssl_error.h"

namespace ostrel {
namespace {

using Clock = base::Context::Clock;
// How often a wait looks at the caller's stop request.
constexpr std::chrono::milliseconds kStopCheck(50);

void keepAlive(int fd) {
  // Probes start after 10 idle seconds and repeat every 5 seconds, giving up after 3. A silent
  // peer is therefore dropped after about 10 + 3 × 5 = 25 seconds.
  int on = 1, idle = 10, interval = 5, probes = 3;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// Waits until fd is ready for events, the deadline passes (false) or ctx ends (its error).
base::Result<bool> waitReady(int fd, short events, const base::Context& ctx,
                             Clock::time_point deadline) {
  for (;;) {
    if (auto e = ctx.Err()) return base::Fail(e);
    auto now = Clock::now();
    if (now >= deadline) return false;
    // Each poll waits at most kStopCheck. The wait is rounded up to whole milliseconds, so a
    // remaining 0.3 ms becomes 1 ms instead of a zero-time poll that spins.
    auto slice = std::min<Clock::duration>(deadline - now, kStopCheck);
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    if (n > 0) return true;
    // EINTR and an empty slice both loop back to check the context and the deadline again.
    if (n < 0 && errno != EINTR) return base::Fail(base::SystemError("poll", errno));
  }
}

base::Result<int> connectOne(const addrinfo* ai, const base::Context& ctx, Clock::time_point deadline,
                             const std::string& shownAddr) {
  // The socket is nonblocking so that connect returns at once, and the wait can honour both the
  // deadline and the context.
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) return base::Fail(base::SystemError("socket", errno));
  keepAlive(fd);
  auto failed = [&](const base::Error& e) {
    close(fd);
    return base::Fail(base::Error::Wrap("dial tcp " + shownAddr, e));
  };
  // EINPROGRESS is the normal answer of a nonblocking connect; the outcome is read later through
  // SO_ERROR.
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
    return failed(base::SystemError("connect", errno));
  }
  auto ready = waitReady(fd, POLLOUT, ctx, deadline);
  if (!ready) return failed(ready.error());
  if (!*ready) return failed(base::Error("i/o timeout"));
  int err = 0;
  socklen_t len = sizeof err;
  // Writability only means the attempt finished; SO_ERROR tells whether it succeeded.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) return failed(base::SystemError("connect", err));
  return fd;
}

std::string numericAddr(const addrinfo* ai) {
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    // The address appears only in error messages, so a failed conversion shows "?".
    return "?";
  }
  return base::JoinHostPort(host, port);
}

base::Result<int> dialTCP(const base::Context& ctx, const std::string& authority,
                          std::chrono::milliseconds timeout) {
  auto hp = base::SplitHostPort(authority);
  if (!hp) return base::Fail(base::Error::Wrap("dial tcp", hp.error()));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (int rc = getaddrinfo(hp->host.c_str(), hp->port.c_str(), &hints, &list); rc != 0) {
    return base::Fail("dial tcp: lookup " + hp->host + ": " + gai_strerror(rc));
  }
  // The earlier of the context's deadline and now plus timeout bounds all addresses together, not
  // each one.
  auto deadline = std::min(ctx.Deadline(), Clock::now() + timeout);
  // This stays the result only when the lookup returned no address.
  base::Result<int> fd = base::Fail("dial tcp " + authority + ": no address");
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    fd = connectOne(ai, ctx, deadline, numericAddr(ai));
    // After a failure the next address is tried, unless the context ended or the shared deadline
    // passed. The last attempt's result is returned.
    if (fd || ctx.Err() || Clock::now() >= deadline) break;
  }
  freeaddrinfo(list);
  return fd;
}

}  // namespace

TLSConnection::~TLSConnection() {
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  if (fd_ >= 0) close(fd_);
}

// Only shuts the socket down, which wakes a blocked reader; the descriptor stays ours until
// the object goes, so that no other file can take its number while a reader holds it.
void TLSConnection::Close() {
  // exchange makes Close idempotent: only the first call shuts the socket down.
  if (!closed_.exchange(true)) shutdown(fd_, SHUT_RDWR);
}

base::Result<size_t> TLSConnection::Read(char* buf, size_t size) {
  if (closed_) return base::Fail("use of closed network connection");
  size_t got = 0;
  int rc = SSL_read_ex(ssl_, buf, size, &got);
  if (rc == 1) return got;
  int why = SSL_get_error(ssl_, rc);
  // A clean TLS close, or an end of stream with errno 0, is reported as zero bytes read.
  if (why == SSL_ERROR_ZERO_RETURN || (why == SSL_ERROR_SYSCALL && errno == 0)) return size_t{0};
  return base::Fail(why == SSL_ERROR_SYSCALL ? base::SystemError("read", errno) : base::Error(opensslError("tls: handshake failure")));
}

base::Error TLSConnection::Write(std::string_view data) {
  if (closed_) return base::Error("use of closed network connection");
  while (!data.empty()) {
    size_t put = 0;
    // The loop sends whatever remains after each successful write, until data is empty.
    int rc = SSL_write_ex(ssl_, data.data(), data.size(), &put);
    if (rc != 1) {
      int why = SSL_get_error(ssl_, rc);
      return why == SSL_ERROR_SYSCALL ? base::SystemError("write", errno) : base::Error(opensslError("tls: handshake failure"));
    }
    data.remove_prefix(put);
  }
  return {};
}

base::Result<std::unique_ptr<TLSConnection>> dialPinned(const base::Context& ctx,
                                                        const std::string& authority,
                                                        std::shared_ptr<Trust> trust,
                                                        std::chrono::milliseconds dialTimeout) {
  auto fd = dialTCP(ctx, authority, dialTimeout);
  if (!fd) return base::Fail(fd.error());
  std::unique_ptr<TLSConnection> conn(new TLSConnection());
  conn->fd_ = *fd;
  conn->trust_ = std::move(trust);
  // pin_ points into the Trust the connection owns, so the Trust lives as long as the SSL objects
  // that use it.
  conn->pin_.trust = conn->trust_.get();
  conn->ctx_ = SSL_CTX_new(TLS_client_method());
  configurePinnedTLS(conn->ctx_, &conn->pin_);
  conn->ssl_ = SSL_new(conn->ctx_);
  SSL_set_fd(conn->ssl_, conn->fd_);
  const std::string name = serverName(authority);
  // SNI is sent only for names, because TLS does not allow an IP address as a server name.
  if (!base::IsIP(name)) SSL_set_tlsext_host_name(conn->ssl_, name.c_str());

  // Clears errors left by earlier OpenSSL calls so that they do not show up in this handshake's
  // failure.
  ERR_clear_error();
  for (;;) {
    int rc = SSL_connect(conn->ssl_);
    if (rc == 1) break;
    int why = SSL_get_error(conn->ssl_, rc);
    if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
      // A failure the pin check recorded in pin_ takes precedence over OpenSSL's generic handshake
      // error.
      if (conn->pin_.failure) return base::Fail(conn->pin_.failure);
      return base::Fail(base::Error(opensslError("tls: handshake failure")));
    }
    auto ready = waitReady(conn->fd_, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ctx,
                           Clock::time_point::max());
    if (!ready) return base::Fail(ready.error());
  }
  // After the handshake the socket blocks, so Read and Write wait inside OpenSSL, and Close's
  // shutdown is what wakes them.
  fcntl(conn->fd_, F_SETFL, fcntl(conn->fd_, F_GETFL) & ~O_NONBLOCK);
  return conn;
}

}  // namespace ostrel
