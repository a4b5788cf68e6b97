// One request's exchange: the body, read on demand through the parser, and the reply, framed
// as the handler writes it. A reply whose body is complete before the handler returns goes
// out with Content-Length; a longer or flushed one is streamed chunked (or, for HTTP/1.0,
// ends with the connection).
//
// On the pool an exchange reads and writes the socket itself (blocking, with timeouts). On
// the event loop it never touches the socket: the reply is collected whole in Output() for
// the loop to send, and the body must already be complete.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>

#include "httpd/request.h"
#include "httpd/request_parser.h"
#include "httpd/response.h"
#include "httpd/socket_io.h"

namespace httpd {

class Exchange : public BodySource, public ResponseWriter {
 public:
  struct Head {
    bool head = false;            // a HEAD request: the reply has no body
    bool expectContinue = false;  // the client waits for "100 Continue" before its body
    bool http11 = true;
    bool keepAlive = true;
  };
  // Where a reply is put together: its body until the head is committed and, on the event
  // loop, the whole reply. The loop's own are reused from reply to reply.
  struct Buffers {
    std::string body;
    std::string reply;
  };

  // On the pool: the exchange reads and writes the socket through io.
  Exchange(const SocketIO& io, boost::beast::flat_buffer& buf, RequestParser& parser, Head head)
      : io_(&io), bufs_(own_), buf_(buf), parser_(parser), head_(head), keepAlive_(head.keepAlive) {}
  // On the event loop: the reply is collected in buffers.
  Exchange(Buffers& buffers, boost::beast::flat_buffer& buf, RequestParser& parser, Head head)
      : io_(nullptr), bufs_(buffers), buf_(buf), parser_(parser), head_(head), keepAlive_(head.keepAlive) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  base::Result<size_t> ReadBody(char* out, size_t n) override;
  boost::beast::http::fields& Header() override { return header_; }
  void WriteHeader(unsigned status) override {
    if (status_ == 0) status_ = status;
  }
  base::Error Write(std::string_view data) override;
  base::Error Flush() override;
  void Abort() override { aborted_ = true; }

  // Skips a small body the handler left unread; false when it is too large or unreadable.
  bool DrainBody();
  // Completes the reply; false when the connection cannot carry another request.
  bool Finish(bool keepAlive);
  // True once part of the reply has been committed (it can no longer be replaced).
  bool Started() const { return sent_; }
  // What the event loop is to send, in order (a reply built whole keeps its body apart, so
  // that it is not copied again).
  std::array<std::string_view, 2> Output() const { return {bufs_.reply, bufs_.body}; }

 private:
  base::Error start();
  base::Error sendBody(std::string_view data);
  void sendHead(std::string_view framing, std::string_view body);
  base::Error send(std::initializer_list<std::string_view> pieces);

  const SocketIO* io_;
  Buffers own_;
  Buffers& bufs_;
  boost::beast::flat_buffer& buf_;
  RequestParser& parser_;
  Head head_;
  boost::beast::http::fields header_;
  unsigned status_ = 0;
  size_t discarded_ = 0;
  bool sent_ = false;
  bool chunked_ = false;
  bool keepAlive_;
  bool readFailed_ = false;
  bool aborted_ = false;
  base::Error failed_;
};

// The "Date" header's value for now, made at most once a second per thread.
const std::string& HttpDate();

}  // namespace httpd
