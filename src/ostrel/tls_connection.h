// A pinned TLS connection over TCP, as the PBX is reached: the socket is close-on-exec with
// TCP keep-alive (idle 10 s, every 5 s, 3 probes), the connect has a time limit, and the
// handshake runs under the caller's context with the server's Trust deciding. Once open the
// connection blocks on Read and Write; one reader and one writer may use it at once.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/pinned_tls.h"
#include "ostrel/trust.h"

namespace ostrel {

class TLSConnection {
 public:
  ~TLSConnection();
  TLSConnection(const TLSConnection&) = delete;
  TLSConnection& operator=(const TLSConnection&) = delete;

  // Up to size bytes; 0 when the peer has closed the connection.
  base::Result<size_t> Read(char* buf, size_t size);
  base::Error Write(std::string_view data);
  // Ends the connection; Read and Write fail afterwards. Safe to call more than once.
  void Close();

  int fd() const { return fd_; }
  SSL* ssl() const { return ssl_; }

 private:
  friend base::Result<std::unique_ptr<TLSConnection>> dialPinned(const base::Context&,
                                                                 const std::string&,
                                                                 std::shared_ptr<Trust>,
                                                                 std::chrono::milliseconds);
  TLSConnection() = default;

  int fd_ = -1;
  std::atomic<bool> closed_{false};
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::shared_ptr<Trust> trust_;
  PinCheck pin_;
};

// Connects to authority ("host:port") within dialTimeout and runs the pinned handshake.
// Errors read as Go's dialer and TLS client give them, or the Trust's refusal itself.
base::Result<std::unique_ptr<TLSConnection>> dialPinned(const base::Context& ctx,
                                                        const std::string& authority,
                                                        std::shared_ptr<Trust> trust,
                                                        std::chrono::milliseconds dialTimeout);

}  // namespace ostrel
