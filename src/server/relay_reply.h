// The two ends of a relay inside the local server: the interface's request body, read from
// its connection as the relay sends it on, and the relayed answer, written to the interface
// as it arrives with the headers of every relayed answer (the upstream type, or JSON when it
// has none; "no-store"; "nosniff") and those the relay adds for what it carries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "httpd/request.h"
#include "httpd/response.h"
#include "ostrel/transport.h"

namespace server {

class LocalBody : public ostrel::RequestBody {
 public:
  explicit LocalBody(httpd::Request& r) : r_(r) {}
  base::Result<size_t> Read(char* out, size_t n) override { return r_.ReadBody(out, n); }
  std::optional<uint64_t> Length() const override;

 private:
  httpd::Request& r_;
};

class RelayReply : public ostrel::AnswerReceiver {
 public:
  // Sets the headers that the relay adds from the upstream head.
  using MoreHeaders =
      std::function<void(boost::beast::http::fields&, const ostrel::AnswerHead&)>;

  RelayReply(httpd::ResponseWriter& w, MoreHeaders more) : w_(w), more_(std::move(more)) {}

  base::Error Head(const ostrel::AnswerHead& head) override;
  base::Error Body(std::string_view piece) override { return w_.Write(piece); }

  // Whether the status has gone out: a later failure can only cut the reply short.
  bool started() const { return started_; }

 private:
  httpd::ResponseWriter& w_;
  const MoreHeaders more_;
  bool started_ = false;
};

}  // namespace server
