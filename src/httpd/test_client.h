// Test helpers: a request with an in-memory body for handler tests, a server on a free
// loopback port, and a raw exchange that returns the reply's bytes.
#pragma once

#include <memory>
#include <string>

#include "httpd/listener.h"
#include "httpd/server.h"

namespace httpd::testing {

class StringBody : public BodySource {
 public:
  explicit StringBody(std::string data) : data_(std::move(data)) {}
  base::Result<size_t> ReadBody(char* buf, size_t n) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// A request as the connection would build it from method and target.
struct TestRequest {
  TestRequest(std::string method, const std::string& target, std::string body = "",
              boost::beast::http::fields headers = {});
  StringBody body;
  Request req;
};

class TestServer {
 public:
  explicit TestServer(Handler handler, Server::Routing mayBlock = {}, Server::Limits limits = {});
  uint16_t Port() const { return port_; }

 private:
  uint16_t port_ = 0;
  Server server_;
};

// A connected socket to 127.0.0.1:port (close-on-exec), or -1.
int Dial(uint16_t port);
// Connects to 127.0.0.1:port, writes request, and reads until the server closes.
std::string RawExchange(uint16_t port, const std::string& request);
// The body of a raw reply (after the blank line).
std::string BodyOf(const std::string& reply);

}  // namespace httpd::testing
