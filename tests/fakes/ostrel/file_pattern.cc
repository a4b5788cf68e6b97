/*
 * Produces the fake's file byte pattern and its SHA-256 through an OpenSSL EVP context owned by
 * Sha256; patternSHA256 fills one 1 MiB buffer at a time from its offset, so any size is hashed in
 * constant memory.
 */
#include "tests/fakes/ostrel/file_pattern.h"

#include <algorithm>
#include <vector>

#include "base/strings.h"

namespace fakes {

constexpr uint64_t kPeriod = 251;

void fillPattern(char* out, size_t n, uint64_t offset) {
  // Starting at offset % 251 joins chunks seamlessly: the second chunk starts at 1048576 % 251 =
  // 149.
  auto next = static_cast<unsigned>(offset % kPeriod);
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>(next);
    next = next + 1 == kPeriod ? 0 : next + 1;
  }
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx_, digest, &size);
  return base::HexLower(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string patternSHA256(uint64_t size) {
  Sha256 hash;
  std::vector<char> buf(1 << 20);
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - done));
    fillPattern(buf.data(), n, done);
    hash.add({buf.data(), n});
    done += n;
  }
  return hash.hex();
}

}  // namespace fakes
