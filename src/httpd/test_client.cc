/*
 * Helpers for driving the server in tests. StringBody serves a fixed string as a request body, and
 * TestRequest wraps a Request around one. TestServer starts a Server on a loopback port the system
 * picks. Dial, RawExchange and BodyOf speak raw bytes over a socket. RawExchange returns only once
 * the server closes the connection, as it does after a Connection: close request.
 */
#include "httpd/test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "base/file.h"
#include "httpd/escape.h"

namespace httpd::testing {

base::Result<size_t> StringBody::ReadBody(char* buf, size_t n) {
  // k is 0 once pos_ reaches the end. For 10 bytes read 4 at a time, the calls return 4, 4, 2,
  // then 0.
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

namespace {

std::string PathOf(const std::string& target) {
  // The path is the target up to '?', unescaped.
  return *Unescape(target.substr(0, target.find('?')), false);
}

std::string QueryOf(const std::string& target) {
  size_t q = target.find('?');
  // Without '?' the query is empty; "/p?x=1" gives "x=1".
  return q == std::string::npos ? "" : target.substr(q + 1);
}

}  // namespace

// body is declared before req, so it is built first and req can hold its address.
TestRequest::TestRequest(std::string method, const std::string& target, std::string data,
                         boost::beast::http::fields headers)
    : body(std::move(data)),
      req(std::move(method), target, PathOf(target), QueryOf(target), std::move(headers), 11,
          &body) {}

TestServer::TestServer(Handler handler, Server::Routing mayBlock, Server::Limits limits)
    : server_(std::move(handler), std::move(mayBlock), limits) {
  // Port 0 lets the system choose a free port, which is read back before Start takes the listener.
  auto listener = std::move(*Listener::Listen("127.0.0.1", 0));
  port_ = listener->Port();
  server_.Start(std::move(listener));
}

int Dial(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string RawExchange(uint16_t port, const std::string& request) {
  int fd = Dial(port);
  // The error text takes the reply's place, so a failed connect shows up in the failing assertion.
  if (fd < 0) return "connect failed";
  base::WriteAll(fd, request);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::string BodyOf(const std::string& reply) {
  size_t end = reply.find("\r\n\r\n");
  // Everything after the first blank line, or "" when the head never ended.
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

}  // namespace httpd::testing
