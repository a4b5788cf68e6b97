// The HTTP client of one session with the Ostrel server (libcurl): an in-memory cookie jar
// shared by all its requests, the server's Trust in every handshake, HTTP/2 where the server
// offers it, never a proxy from the environment, never a followed redirect (a 3xx answer is
// returned as it is), a connect limit of 8 seconds. Requests may run from many threads.
//
// Two ways to send: Do reads a bounded answer into memory; Stream pulls the request's body
// from a source as the transfer needs it and pushes the answer to a receiver as it arrives,
// so neither direction is ever held whole. Do is Stream with a collecting receiver.
#pragma once

#include <chrono>
#include <cstdint>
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

// Where a streamed request's body comes from, read as the transfer needs it.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // Up to n bytes into out; 0 once the body has ended.
  virtual base::Result<size_t> Read(char* out, size_t n) = 0;
  // The whole body's length, when known before it is read; otherwise it is sent chunked.
  virtual std::optional<uint64_t> Length() const { return std::nullopt; }
  // Back to the first byte, for a request that must go again on a fresh connection; false
  // when the body cannot be read twice (a body not read yet needs no rewind).
  virtual bool Rewind() { return false; }
};

// What a receiver learns before the body.
struct AnswerHead {
  long status = 0;
  std::string contentType;  // empty when the server sent none
  std::string disposition;  // Content-Disposition, empty when none
};

// Where a streamed answer goes: Head once, before the first piece of the body (or at the end
// when there is no body), then Body with the body as it arrives: what arrives together (in
// one round of reading, at most 512 KiB) comes in one piece, before the transfer waits for
// more. An error from either ends the transfer.
class AnswerReceiver {
 public:
  virtual ~AnswerReceiver() = default;
  virtual base::Error Head(const AnswerHead& head) = 0;
  virtual base::Error Body(std::string_view piece) = 0;
};

struct StreamRequest {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // as Request's
  RequestBody* body = nullptr;       // none: no body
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

  // Sends req and pushes the answer to out, with no time limit but ctx's. A failure of the
  // body or of out ends the transfer and is returned as it is; any other failure is returned
  // as its cause alone (a pin refusal, ctx's error, or the library's text), for the caller
  // to word.
  base::Error Stream(const base::Context& ctx, const StreamRequest& req, AnswerReceiver& out);

  // Whether the jar holds a live cookie called name for the server's host and path.
  bool HasCookie(std::string_view name, std::string_view path);

  const std::string& authority() const { return authority_; }
  const std::shared_ptr<Trust>& trust() const { return trust_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> take();
  void giveBack(std::unique_ptr<Handle> h);
  base::Error perform(const base::Context& ctx, const StreamRequest& req, AnswerReceiver& out,
                      std::chrono::milliseconds overall);

  const std::string authority_;
  const std::shared_ptr<Trust> trust_;
  struct Share;
  std::unique_ptr<Share> share_;
  std::mutex idleMu_;
  std::vector<std::unique_ptr<Handle>> idle_;
};

}  // namespace ostrel
