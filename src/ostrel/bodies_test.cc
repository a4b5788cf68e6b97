#include "ostrel/bodies.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Claims bytes on every read, up to size in all, without writing or keeping any.
class Endless : public RequestBody {
 public:
  explicit Endless(uint64_t size) : left_(size) {}
  base::Result<size_t> Read(char*, size_t n) override {
    auto k = static_cast<size_t>(std::min<uint64_t>(n, left_));
    left_ -= k;
    return k;
  }

 private:
  uint64_t left_;
};

// The cap counts past 32 bits: a 4 GiB upload fits exactly, and one byte more is refused.
TEST(CappedBody, TakesExactlyTheCapAndRefusesOneByteMore) {
  constexpr uint64_t kCap = uint64_t{1} << 32;
  std::vector<char> buf(size_t{1} << 20);
  for (uint64_t size : {kCap, kCap + 1}) {
    Endless source(size);
    CappedBody capped(source, kCap);
    uint64_t passed = 0;
    base::Error failure;
    for (;;) {
      auto n = capped.Read(buf.data(), buf.size());
      if (!n) {
        failure = n.error();
        break;
      }
      if (*n == 0) break;
      passed += *n;
    }
    EXPECT_EQ(passed, kCap) << size;
    if (size == kCap) {
      EXPECT_FALSE(failure) << failure.Text();
    } else {
      EXPECT_EQ(failure.Text(), "attachment is larger than 4294967296 bytes");
    }
  }
}

TEST(ReadUpTo, StopsAtTheLimitAndLeavesTheRest) {
  std::string data(100000, 'd');
  for (size_t limit : {size_t{0}, size_t{1}, size_t{70000}, size_t{100000}, size_t{200000}}) {
    StringBody body(data);
    auto got = readUpTo(body, limit);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), std::min(limit, data.size()));
    char rest[8];
    EXPECT_EQ(*body.Read(rest, sizeof rest), limit < data.size() ? sizeof rest : 0u) << limit;
  }
}

}  // namespace
}  // namespace ostrel
