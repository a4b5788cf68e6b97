// The bytes of the fake's generated files (files.js: byte i of the file is i % 251), and a
// SHA-256 to compare large transfers by, so tests check every byte without keeping them.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace fakes {

// The n bytes of the pattern from offset on.
void fillPattern(char* out, size_t n, uint64_t offset);

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(std::string_view bytes);
  // Lower-case hexadecimal; the hash ends with it.
  std::string hex();

 private:
  EVP_MD_CTX* ctx_;
};

// The hash of a generated file of size bytes.
std::string patternSHA256(uint64_t size);

}  // namespace fakes
