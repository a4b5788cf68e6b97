// Blocking reads and writes on a non-blocking socket, for handlers on the pool: each call
// waits at most its timeout for the socket to become ready, so a stalled peer cannot hold a
// pool thread for ever. Shutting the socket down wakes a waiting call.
#pragma once

#include <chrono>
#include <span>
#include <string_view>

#include "base/error.h"

namespace httpd {

struct SocketIO {
  int fd;
  std::chrono::milliseconds readTimeout;
  std::chrono::milliseconds writeTimeout;

  // Reads what is there, up to n bytes, waiting for some; 0 means the peer closed.
  base::Result<size_t> ReadSome(char* out, size_t n) const;
  // Writes every piece, in order.
  base::Error WriteAll(std::span<const std::string_view> pieces) const;
};

}  // namespace httpd
