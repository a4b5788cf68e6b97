// One HTTP/1.x connection: parse a request head, hand the handler a Request whose body is
// read on demand and a ResponseWriter that frames the reply, then keep the connection for
// the next request when both sides allow it.
#include <sys/socket.h>

#include <array>
#include <cstdio>
#include <ctime>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include "httpd/escape.h"
#include "httpd/listener.h"
#include "httpd/peer_watch.h"

namespace httpd {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Parser = bhttp::request_parser<bhttp::buffer_body>;

// A reply body up to this size is sent whole, with Content-Length.
constexpr size_t kReplyBuffer = 64 * 1024;
// An unread request body up to this size is skipped to keep the connection.
constexpr size_t kDrainLimit = 256 * 1024;
constexpr size_t kHeaderLimit = (1 << 20) + 4096;

asio::io_context& IoContext() {
  static asio::io_context io;
  return io;
}

std::string HttpDate() {
  char buf[64];
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buf;
}

bool BodyAllowed(unsigned status) { return status >= 200 && status != 204 && status != 304; }

class Exchange : public BodySource, public ResponseWriter {
 public:
  Exchange(tcp::socket& sock, boost::beast::flat_buffer& buf, Parser& parser, bool head,
           bool expectContinue, bool http11, bool keepAlive)
      : sock_(sock), buf_(buf), parser_(parser), head_(head), expectContinue_(expectContinue),
        http11_(http11), keepAlive_(keepAlive) {}

  base::Result<size_t> ReadBody(char* out, size_t n) override {
    if (n == 0 || parser_.is_done()) return 0;
    if (expectContinue_ && !sent_) {
      expectContinue_ = false;
      boost::system::error_code ec;
      asio::write(sock_, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), ec);
      if (ec) return base::Fail("write: " + ec.message());
    }
    expectContinue_ = false;
    for (;;) {
      parser_.get().body().data = out;
      parser_.get().body().size = n;
      boost::system::error_code ec;
      bhttp::read_some(sock_, buf_, parser_, ec);
      if (ec == bhttp::error::need_buffer) ec = {};
      if (ec) {
        readFailed_ = true;
        return base::Fail("read body: " + ec.message());
      }
      size_t got = n - parser_.get().body().size;
      if (got > 0 || parser_.is_done()) return got;
    }
  }

  boost::beast::http::fields& Header() override { return header_; }

  void WriteHeader(unsigned status) override {
    if (status_ == 0) status_ = status;
  }

  base::Error Write(std::string_view data) override {
    WriteHeader(200);
    if (failed_) return failed_;
    if (head_ || !BodyAllowed(status_)) {
      discarded_ += data.size();
      return {};
    }
    if (!sent_) {
      pending_ += data;
      return pending_.size() > kReplyBuffer ? Start() : base::Error();
    }
    return SendBody(data);
  }

  base::Error Flush() override {
    WriteHeader(200);
    if (failed_) return failed_;
    if (!sent_) return Start();
    return {};
  }

  // Completes the reply; false when the connection can not carry another request.
  bool Finish(bool keepAlive) {
    keepAlive_ = keepAlive_ && keepAlive;
    WriteHeader(200);
    if (!sent_) {
      if (header_.find(bhttp::field::content_length) == header_.end() &&
          header_.find(bhttp::field::transfer_encoding) == header_.end() && BodyAllowed(status_)) {
        size_t len = head_ ? discarded_ : pending_.size();
        if (!head_ || len > 0) header_.set(bhttp::field::content_length, std::to_string(len));
      }
      SendHead(std::move(pending_));
    } else if (chunked_ && !failed_) {
      Send(asio::buffer(std::string_view("0\r\n\r\n")));
    }
    return keepAlive_ && !failed_ && !readFailed_;
  }

 private:
  // Commits the head: the body's length is unknown from here on.
  base::Error Start() {
    bool hasLength = header_.find(bhttp::field::content_length) != header_.end();
    if (!hasLength && BodyAllowed(status_) && !head_) {
      if (http11_) {
        chunked_ = true;
        header_.set(bhttp::field::transfer_encoding, "chunked");
      } else {
        keepAlive_ = false;  // an HTTP/1.0 body without a length ends with the connection
      }
    }
    std::string body = std::move(pending_);
    pending_.clear();
    SendHead({});
    return body.empty() ? failed_ : SendBody(body);
  }

  base::Error SendBody(std::string_view data) {
    if (data.empty()) return failed_;
    if (!chunked_) return Send(asio::buffer(data));
    char size[24];
    int len = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::array<asio::const_buffer, 3> parts{asio::buffer(size, static_cast<size_t>(len)),
                                            asio::buffer(data), asio::buffer("\r\n", 2)};
    return Send(parts);
  }

  void SendHead(std::string body) {
    sent_ = true;
    if (header_.find(bhttp::field::date) == header_.end()) header_.set(bhttp::field::date, HttpDate());
    if (!keepAlive_) header_.set(bhttp::field::connection, "close");
    std::string head = "HTTP/1.1 " + std::to_string(status_) + " ";
    head += bhttp::obsolete_reason(static_cast<bhttp::status>(status_));
    head += "\r\n";
    for (const auto& f : header_) {
      head += f.name_string();
      head += ": ";
      head += f.value();
      head += "\r\n";
    }
    head += "\r\n";
    std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(body)};
    Send(parts);
  }

  template <class Buffers>
  base::Error Send(const Buffers& buffers) {
    if (failed_) return failed_;
    boost::system::error_code ec;
    asio::write(sock_, buffers, ec);
    if (ec) failed_ = base::Error("write: " + ec.message());
    return failed_;
  }

  tcp::socket& sock_;
  boost::beast::flat_buffer& buf_;
  Parser& parser_;
  const bool head_;
  bool expectContinue_;
  const bool http11_;
  boost::beast::http::fields header_;
  unsigned status_ = 0;
  std::string pending_;
  size_t discarded_ = 0;
  bool sent_ = false;
  bool chunked_ = false;
  bool keepAlive_;
  bool readFailed_ = false;
  base::Error failed_;
};

void WriteBadRequest(tcp::socket& sock, std::string_view status) {
  std::string reply = "HTTP/1.1 " + std::string(status) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" +
                      std::string(status);
  boost::system::error_code ec;
  asio::write(sock, asio::buffer(reply), ec);
}

// Splits a request target into its decoded path and raw query, as Go reads it.
bool ParseTarget(std::string_view target, std::string_view method, std::string& path,
                 std::string& rawQuery) {
  if (target == "*") {
    path = "*";
    return method == "OPTIONS";
  }
  if (target.starts_with("http://") || target.starts_with("https://")) {
    size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (!target.starts_with('/')) return false;
  size_t q = target.find('?');
  if (q != std::string_view::npos) rawQuery = target.substr(q + 1);
  auto decoded = Unescape(target.substr(0, q), false);
  if (!decoded) return false;
  path = std::move(*decoded);
  return true;
}

// Reads what is left of a body the handler did not read; false when too much is left.
bool DrainBody(Exchange& ex) {
  char scratch[16384];
  size_t total = 0;
  for (;;) {
    auto n = ex.ReadBody(scratch, sizeof scratch);
    if (!n) return false;
    if (*n == 0) return true;
    total += *n;
    if (total > kDrainLimit) return false;
  }
}

}  // namespace

void ServeConnection(int fd, const Handler& handler) {
  tcp::socket sock(IoContext());
  sock.assign(tcp::v4(), fd);
  boost::system::error_code addrError;
  tcp::endpoint local = sock.local_endpoint(addrError);
  std::string localAddr =
      addrError ? std::string() : local.address().to_string() + ":" + std::to_string(local.port());
  boost::beast::flat_buffer buf;
  for (;;) {
    Parser parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(boost::none);
    boost::system::error_code ec;
    bhttp::read_header(sock, buf, parser, ec);
    if (ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset) {
      break;
    }
    if (ec) {
      WriteBadRequest(sock, ec == bhttp::error::header_limit ? "431 Request Header Fields Too Large"
                                                              : "400 Bad Request");
      break;
    }
    const auto& head = parser.get();
    std::string method(head.method_string());
    std::string path, rawQuery;
    bool http11 = head.version() >= 11;
    if (!ParseTarget(head.target(), method, path, rawQuery) ||
        (http11 && head.find(bhttp::field::host) == head.end())) {
      WriteBadRequest(sock, "400 Bad Request");
      break;
    }
    bool expectContinue = http11 && boost::beast::iequals(head[bhttp::field::expect], "100-continue");
    Exchange ex(sock, buf, parser, method == "HEAD", expectContinue, http11, head.keep_alive());
    Request req(method, std::string(head.target()), std::move(path), std::move(rawQuery),
                bhttp::fields(head.base()), head.version(), &ex);
    req.SetLocalAddr(localAddr);
    {
      PeerWatch::Guard watch(fd, req.StopSource());
      handler(ex, req);
    }

    bool keepAlive = head.keep_alive() && !req.ClosingAfterReply();
    // A body the handler left unread is skipped if it is small; a client still waiting
    // for "100 Continue" never sent it, so the connection cannot be reused.
    if (keepAlive && !parser.is_done()) keepAlive = !expectContinue && DrainBody(ex);
    if (!ex.Finish(keepAlive)) break;
  }
  boost::system::error_code ignored;
  sock.shutdown(tcp::socket::shutdown_both, ignored);
  sock.close(ignored);
}

}  // namespace httpd
