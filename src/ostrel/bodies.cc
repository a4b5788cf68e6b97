/*
 * Request bodies: StringBody serves bytes it refers to from a cursor. CappedBody counts down its
 * cap over an inner body and probes one byte past it. readUpTo collects any body in 16 KiB reads.
 */
#include "ostrel/bodies.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

base::Result<size_t> StringBody::Read(char* out, size_t n) {
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(out, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

bool StringBody::Rewind() {
  pos_ = 0;
  return true;
}

base::Result<size_t> CappedBody::Read(char* out, size_t n) {
  if (left_ == 0) {
    // The cap is used up: one more byte tells an oversize body from one that fits exactly.
    char probe = 0;
    // The probed byte is consumed and never handed out.
    auto more = inner_.Read(&probe, 1);
    if (!more) return more;
    if (*more > 0)
      return base::Fail("attachment is larger than " + std::to_string(cap_) + " bytes");
    return 0;
  }
  auto got = inner_.Read(out, static_cast<size_t>(std::min<uint64_t>(n, left_)));
  if (got) left_ -= *got;
  return got;
}

base::Result<std::string> readUpTo(RequestBody& body, size_t limit) {
  std::string data;
  char buf[16384];
  while (data.size() < limit) {
    // Each read asks only for what is still missing. With a limit of 70000, that is four reads of
    // 16384 bytes, then one of 4464.
    auto got = body.Read(buf, std::min(sizeof buf, limit - data.size()));
    if (!got) return base::Fail(got.error());
    if (*got == 0) break;
    data.append(buf, *got);
  }
  return data;
}

}  // namespace ostrel
