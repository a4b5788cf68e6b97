// A listening TCP socket on an IPv4 address, opened close-on-exec so that no child process
// ever holds it. An httpd::Server takes it over to serve on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "httpd/request.h"
#include "httpd/response.h"

namespace httpd {

using Handler = std::function<void(ResponseWriter&, Request&)>;

class Listener {
 public:
  // host is a dotted IPv4 address; port 0 lets the system choose.
  static base::Result<std::unique_ptr<Listener>> Listen(const std::string& host, uint16_t port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // "host:port" as bound.
  const std::string& Addr() const { return addr_; }
  uint16_t Port() const { return port_; }
  // Hands the socket over; the listener no longer closes it.
  int Release();

 private:
  Listener(int fd, std::string addr, uint16_t port) : fd_(fd), addr_(std::move(addr)), port_(port) {}
  int fd_;
  std::string addr_;
  uint16_t port_;
};

}  // namespace httpd
