// The HTTP client of one session with the Ostrel server (libcurl): an in-memory cookie jar
// shared by all its requests, the server's Trust in every handshake, HTTP/2 where the server
// offers it, never a proxy from the environment, never a followed redirect (a 3xx answer is
// returned as it is), a connect limit of 8 seconds. Requests may run from many threads.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/trust.h"

namespace ostrel {

struct Request {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"; without an Accept line none is sent
  std::optional<std::string> body;
};

struct Answer {
  long status = 0;
  std::string body;
};

class Transport {
 public:
  // authority: the server's, for messages; trust: checks every handshake.
  Transport(std::string authority, std::shared_ptr<Trust> trust);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Sends req and reads at most limit bytes of the answer: a longer answer fails with
  // kTooLarge. overall limits the whole exchange (zero: no limit besides ctx). A failure to
  // get an answer is "cannot reach Ostrel at <authority>: <cause>".
  base::Result<Answer> Do(const base::Context& ctx, const Request& req, size_t limit,
                          std::chrono::milliseconds overall);

  // Whether the jar holds a live cookie called name for the server's host and path.
  bool HasCookie(std::string_view name, std::string_view path);

  const std::string& authority() const { return authority_; }
  const std::shared_ptr<Trust>& trust() const { return trust_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> take();
  void giveBack(std::unique_ptr<Handle> h);

  const std::string authority_;
  const std::shared_ptr<Trust> trust_;
  struct Share;
  std::unique_ptr<Share> share_;
  std::mutex idleMu_;
  std::vector<std::unique_ptr<Handle>> idle_;
};

}  // namespace ostrel
