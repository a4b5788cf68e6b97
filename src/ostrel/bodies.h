// Request bodies for Transport::Stream: one held in memory, and a cap on another, and the
// bounded read that turns a small body into bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "ostrel/transport.h"

namespace ostrel {

// Bytes held by the caller, which outlive the body; it can be read again from the start.
class StringBody : public RequestBody {
 public:
  explicit StringBody(const std::string& data) : data_(data) {}
  base::Result<size_t> Read(char* out, size_t n) override;
  std::optional<uint64_t> Length() const override { return data_.size(); }
  bool Rewind() override;

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

// Passes inner through until cap bytes have been read; an inner body that goes on beyond
// them fails with "attachment is larger than <cap> bytes". Counts in 64 bits, so caps of
// 4 GiB and more hold.
class CappedBody : public RequestBody {
 public:
  CappedBody(RequestBody& inner, uint64_t cap) : inner_(inner), cap_(cap), left_(cap) {}
  base::Result<size_t> Read(char* out, size_t n) override;
  std::optional<uint64_t> Length() const override { return inner_.Length(); }

 private:
  RequestBody& inner_;
  const uint64_t cap_;
  uint64_t left_;
};

// body to its end or its first limit bytes, whichever comes first; the rest is left unread.
base::Result<std::string> readUpTo(RequestBody& body, size_t limit);

}  // namespace ostrel
