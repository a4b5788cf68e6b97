// Tells a running handler that the peer of its connection has gone, as Go cancels a
// request's context: one thread watches the sockets of running handlers with epoll and
// requests stop when the peer hangs up. Data the peer sends meanwhile (a pipelined request)
// is left for the connection to read.
#pragma once

#include <stop_token>

namespace httpd {

class PeerWatch {
 public:
  // Watches fd while it lives; source gets a stop request when the peer hangs up.
  class Guard {
   public:
    Guard(int fd, std::stop_source source);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    int fd_;
  };
};

}  // namespace httpd
