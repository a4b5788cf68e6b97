// Helpers of the relays' tests: a receiver that records what a relay delivered, a request
// body of the fake's byte pattern, made as it is read, and a header of a logged request.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>

#include "ostrel/transport.h"
#include "tests/fakes/ostrel/file_pattern.h"

namespace ostrel::testing {

// What the relay delivered: every head, and the body's size, hash and opening text.
class Received : public AnswerReceiver {
 public:
  base::Error Head(const AnswerHead& h) override {
    ++heads;
    head = h;
    return {};
  }
  base::Error Body(std::string_view piece) override {
    if (heads == 0) return base::Error("a body piece before the head");
    size += piece.size();
    largestPiece = std::max(largestPiece, piece.size());
    if (text.size() < 65536) text.append(piece.substr(0, 65536 - text.size()));
    hash.add(piece);
    return {};
  }
  boost::json::object json() const { return boost::json::parse(text).as_object(); }

  int heads = 0;
  AnswerHead head;
  uint64_t size = 0;
  size_t largestPiece = 0;
  std::string text;
  fakes::Sha256 hash;
};

// size bytes of the fake's pattern, made as they are read; the length is known or not.
class PatternBody : public RequestBody {
 public:
  PatternBody(uint64_t size, bool known) : size_(size), known_(known) {}
  base::Result<size_t> Read(char* out, size_t n) override {
    auto k = static_cast<size_t>(std::min<uint64_t>(n, size_ - done_));
    fakes::fillPattern(out, k, done_);
    done_ += k;
    return k;
  }
  std::optional<uint64_t> Length() const override {
    return known_ ? std::optional<uint64_t>(size_) : std::nullopt;
  }

 private:
  uint64_t size_;
  bool known_;
  uint64_t done_ = 0;
};

// A header of a request in the fake's log, or "<none>".
inline std::string header(const boost::json::object& request, const char* name) {
  const auto* v = request.at("headers").as_object().if_contains(name);
  return v ? std::string(v->as_string()) : "<none>";
}

}  // namespace ostrel::testing
