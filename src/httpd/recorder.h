// A ResponseWriter that keeps the reply in memory, for tests of handlers.
#pragma once

#include <string>

#include "httpd/response.h"

namespace httpd {

class Recorder : public ResponseWriter {
 public:
  boost::beast::http::fields& Header() override { return header_; }
  // Only the first status is kept, and later calls are ignored.
  void WriteHeader(unsigned status) override {
    if (status_ == 0) status_ = status;
  }
  base::Error Write(std::string_view data) override {
    // A handler that writes without setting a status is recorded as 200.
    WriteHeader(200);
    body_ += data;
    return {};
  }
  base::Error Flush() override {
    WriteHeader(200);
    return {};
  }
  void Abort() override { aborted_ = true; }

  // A status of 0 means nothing was set, and it is reported as 200.
  unsigned Status() const { return status_ == 0 ? 200 : status_; }
  const std::string& Body() const { return body_; }
  bool Aborted() const { return aborted_; }
  // A missing header reads as "", so a test can check for absence by comparing with "".
  std::string HeaderValue(std::string_view name) const {
    auto it = header_.find(name);
    return it == header_.end() ? std::string() : std::string(it->value());
  }

 private:
  boost::beast::http::fields header_;
  unsigned status_ = 0;
  std::string body_;
  bool aborted_ = false;
};

}  // namespace httpd
