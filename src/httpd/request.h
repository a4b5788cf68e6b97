// An HTTP request as a handler sees it: the parsed head, the decoded path and the query,
// and the body, which is read on demand from the connection (so relays can stream it and
// limits can stop a sender early).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>

#include "base/error.h"

namespace httpd {

// The connection side of a request's body.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Reads up to n bytes; 0 means the body has ended.
  virtual base::Result<size_t> ReadBody(char* buf, size_t n) = 0;
};

class Request {
 public:
  Request(std::string method, std::string target, std::string path, std::string rawQuery,
          boost::beast::http::fields headers, unsigned version, BodySource* body)
      : method_(std::move(method)),
        target_(std::move(target)),
        path_(std::move(path)),
        rawQuery_(std::move(rawQuery)),
        headers_(std::move(headers)),
        version_(version),
        body_(body) {}

  const std::string& Method() const { return method_; }
  const std::string& Target() const { return target_; }
  // The path with percent escapes decoded, as routing sees it.
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& RawQuery() const { return rawQuery_; }
  // The first value of a query parameter, decoded; nothing when absent.
  std::optional<std::string> Query(std::string_view key) const;
  // The first value of a header, or empty.
  std::string_view Header(std::string_view name) const;
  const boost::beast::http::fields& Headers() const { return headers_; }
  unsigned Version() const { return version_; }
  // The address ("ip:port") of this end of the connection the request came on, or empty.
  const std::string& LocalAddr() const { return localAddr_; }
  void SetLocalAddr(std::string addr) { localAddr_ = std::move(addr); }

  base::Result<size_t> ReadBody(char* buf, size_t n) { return body_->ReadBody(buf, n); }
  void SetBody(BodySource* body) { body_ = body; }

  // Stop is requested once the peer hangs up while the handler runs.
  std::stop_token StopToken() const { return stop_.get_token(); }
  std::stop_source& StopSource() { return stop_; }

  // Asks the server to close the connection after the reply (a body limit was hit).
  void CloseAfterReply() { closeAfterReply_ = true; }
  bool ClosingAfterReply() const { return closeAfterReply_; }

 private:
  std::string method_;
  std::string target_;
  std::string path_;
  std::string rawQuery_;
  boost::beast::http::fields headers_;
  unsigned version_;
  BodySource* body_;
  std::string localAddr_;
  std::stop_source stop_;
  bool closeAfterReply_ = false;
};

}  // namespace httpd
