#include "httpd/exchange.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <iterator>

#include <boost/beast/http/status.hpp>

namespace httpd {
namespace {

namespace bhttp = boost::beast::http;

// A reply body up to this size is sent whole, with Content-Length.
constexpr size_t kReplyBuffer = size_t{64} * 1024;
// An unread request body up to this size is skipped to keep the connection.
constexpr size_t kDrainLimit = size_t{256} * 1024;
// Body bytes and chunk framing read ahead of the parser; a trailer longer than this fails.
constexpr size_t kReadAhead = RequestParser::kHeadLimit;
constexpr size_t kReadChunk = 16384;

bool BodyAllowed(unsigned status) { return status >= 200 && status != 204 && status != 304; }

// "Content-Length: n" and its line end, written into buf.
std::string_view LengthField(char (&buf)[40], size_t n) {
  constexpr std::string_view kName = "Content-Length: ";
  char* end = std::copy(kName.begin(), kName.end(), buf);
  end = std::to_chars(end, std::end(buf) - 2, n).ptr;
  *end++ = '\r';
  *end++ = '\n';
  return {buf, static_cast<size_t>(end - buf)};
}

}  // namespace

const std::string& HttpDate() {
  thread_local time_t made = 0;
  thread_local std::string date;
  time_t now = time(nullptr);
  if (now != made) {
    char buf[64];
    tm utc;
    gmtime_r(&now, &utc);
    date.assign(buf, strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &utc));
    made = now;
  }
  return date;
}

base::Result<size_t> Exchange::ReadBody(char* out, size_t n) {
  if (n == 0 || parser_.is_done()) return 0;
  if (io_ == nullptr) return base::Fail("read body: the body is not available here");
  if (head_.expectContinue && !sent_) {
    std::string_view proceed = "HTTP/1.1 100 Continue\r\n\r\n";
    if (base::Error e = io_->WriteAll({&proceed, 1})) return base::Fail(e);
  }
  head_.expectContinue = false;
  for (;;) {
    auto& body = parser_.get().body();
    body.data = out;
    body.size = n;
    if (buf_.size() > 0) {
      boost::beast::error_code ec;
      size_t used = parser_.put(buf_.data(), ec);
      buf_.consume(used);
      if (ec == bhttp::error::need_buffer || ec == bhttp::error::need_more) ec = {};
      if (ec) {
        readFailed_ = true;
        return base::Fail("read body: " + ec.message());
      }
      size_t got = n - body.size;
      if (got > 0 || parser_.is_done()) return got;
      if (used > 0) continue;
    }
    if (buf_.size() >= kReadAhead) {
      readFailed_ = true;
      return base::Fail("read body: " + boost::beast::error_code(bhttp::error::header_limit).message());
    }
    auto got = io_->ReadSome(static_cast<char*>(buf_.prepare(kReadChunk).data()), kReadChunk);
    if (!got || *got == 0) {
      readFailed_ = true;
      return base::Fail(got ? "read body: " + boost::beast::error_code(bhttp::error::partial_message).message()
                            : "read body: " + got.error().Text());
    }
    buf_.commit(*got);
  }
}

base::Error Exchange::Write(std::string_view data) {
  WriteHeader(200);
  if (failed_) return failed_;
  if (head_.head || !BodyAllowed(status_)) {
    discarded_ += data.size();
    return {};
  }
  if (!sent_) {
    bufs_.body += data;
    return bufs_.body.size() > kReplyBuffer ? start() : base::Error();
  }
  return sendBody(data);
}

base::Error Exchange::Flush() {
  WriteHeader(200);
  if (failed_) return failed_;
  if (!sent_) return start();
  return {};
}

bool Exchange::DrainBody() {
  char scratch[16384];
  size_t total = 0;
  for (;;) {
    auto n = ReadBody(scratch, sizeof scratch);
    if (!n) return false;
    if (*n == 0) return true;
    total += *n;
    if (total > kDrainLimit) return false;
  }
}

bool Exchange::Finish(bool keepAlive) {
  keepAlive_ = keepAlive_ && keepAlive;
  WriteHeader(200);
  if (aborted_) {
    // A committed head makes the body chunked (or sized): without its last chunk (or its
    // last bytes) the client can tell that it is incomplete.
    keepAlive_ = false;
    if (!sent_) start();
    return false;
  }
  if (!sent_) {
    char field[40];
    std::string_view length;
    if (header_.find(bhttp::field::content_length) == header_.end() &&
        header_.find(bhttp::field::transfer_encoding) == header_.end() && BodyAllowed(status_)) {
      size_t len = head_.head ? discarded_ : bufs_.body.size();
      if (!head_.head || len > 0) length = LengthField(field, len);
    }
    sendHead(length, bufs_.body);
    if (io_ != nullptr) bufs_.body.clear();  // on the loop, it is sent after the head
  } else if (chunked_ && !failed_) {
    send({"0\r\n\r\n"});
  }
  return keepAlive_ && !failed_ && !readFailed_;
}

// Commits the head: the body's length is unknown from here on.
base::Error Exchange::start() {
  bool hasLength = header_.find(bhttp::field::content_length) != header_.end();
  if (!hasLength && BodyAllowed(status_) && !head_.head) {
    if (head_.http11) {
      chunked_ = true;
    } else {
      keepAlive_ = false;  // an HTTP/1.0 body without a length ends with the connection
    }
  }
  sendHead(chunked_ ? "Transfer-Encoding: chunked\r\n" : "", {});
  base::Error e = bufs_.body.empty() ? failed_ : sendBody(bufs_.body);
  bufs_.body.clear();
  return e;
}

base::Error Exchange::sendBody(std::string_view data) {
  if (data.empty()) return failed_;
  if (!chunked_) return send({data});
  char size[24];
  int len = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return send({std::string_view(size, static_cast<size_t>(len)), data, "\r\n"});
}

// The handler's fields in their order, then the ones the exchange adds: the framing (which
// replaces the handler's Transfer-Encoding when it is "chunked"), Date unless the handler
// set one, and "Connection: close" (replacing the handler's Connection) when the connection
// ends with the reply.
void Exchange::sendHead(std::string_view framing, std::string_view body) {
  sent_ = true;
  std::string& head = bufs_.reply;  // on the pool, only the head goes here
  char status[16];
  head += "HTTP/1.1 ";
  head.append(status, std::to_chars(status, std::end(status), status_).ptr);
  head += ' ';
  head += bhttp::obsolete_reason(static_cast<bhttp::status>(status_));
  head += "\r\n";
  bool date = false;
  for (const auto& f : header_) {
    if ((f.name() == bhttp::field::connection && !keepAlive_) ||
        (f.name() == bhttp::field::transfer_encoding && chunked_)) {
      continue;
    }
    date = date || f.name() == bhttp::field::date;
    head += f.name_string();
    head += ": ";
    head += f.value();
    head += "\r\n";
  }
  head += framing;
  if (!date) {
    head += "Date: ";
    head += HttpDate();
    head += "\r\n";
  }
  if (!keepAlive_) head += "Connection: close\r\n";
  head += "\r\n";
  if (io_ == nullptr) return;  // the loop sends head and body together (Output)
  send({head, body});
  head.clear();
}

base::Error Exchange::send(std::initializer_list<std::string_view> pieces) {
  if (failed_) return failed_;
  if (io_ != nullptr) {
    failed_ = io_->WriteAll({pieces.begin(), pieces.size()});
  } else {
    for (std::string_view p : pieces) bufs_.reply += p;
  }
  return failed_;
}

}  // namespace httpd
