// A streaming client of the local server for the relays' tests, as a browser would be: an
// upload of the fake's byte pattern made as it is sent (with its length or chunked), and the
// answer hashed as it arrives, never held.
#pragma once

#include <cstdint>
#include <string>

namespace server::testing {

// What a streaming client of the local server sent and got.
struct Transfer {
  long status = 0;
  uint64_t size = 0;
  std::string hash;
  std::string body;  // the first bytes, for JSON answers
};

struct Send {
  std::string method = "GET";
  std::string target;
  uint64_t upload = 0;     // bytes of the fake's pattern to send
  bool declared = true;    // with their length, or chunked
  uint64_t stopAfter = 0;  // hang up once this much of the answer has come (0: never)
  std::string host;        // the Host header, when not the address's
};

// Streams through the local server as a browser would, with libcurl: the upload is made as
// it is sent, and the answer hashed as it arrives.
Transfer stream(uint16_t port, const std::string& token, const Send& send);

}  // namespace server::testing
