/*
 * Runs every request of a Transport through a pooled libcurl easy handle that shares one cookie
 * jar and DNS cache with the others. Do and Stream both end in perform, which takes an idle handle
 * or makes one, sets the per-request options, and runs the transfer with one Transfer bound to all
 * four callbacks. onRead pulls the body, onBody gathers answer bytes, and onProgress passes them
 * on and watches the context. Afterwards the handle returns to the pool, which keeps at most
 * eight. Every handle points into the Share, so the Share must outlive them all.
 */
#include "ostrel/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/strings.h"
#include "ostrel/authority.h"
#include "ostrel/bodies.h"
#include "ostrel/errors.h"
#include "ostrel/pinned_tls.h"

namespace ostrel {
namespace {

constexpr long kConnectMillis = 8000;
// Handles beyond this many are destroyed in giveBack, closing their connections.
constexpr size_t kMaxIdleHandles = 8;
// Larger than the library's 16 KiB, so a fast peer is copied in fewer, larger pieces.
constexpr long kReceiveBuffer = 512L * 1024;
constexpr long kSendBuffer = 512L * 1024;

void initCurlOnce() {
  // A function-local static is initialised once even when several threads get here together. A
  // failed global init is not retried.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// One transfer under way: its source, its receiver, and the first failure of either.
struct Transfer {
  CURL* curl = nullptr;
  const base::Context* ctx = nullptr;
  RequestBody* body = nullptr;
  AnswerReceiver* out = nullptr;
  // Lets onSeek skip the rewind when nothing has been taken yet.
  uint64_t read = 0;  // bytes taken from body
  // Keeps Head to a single call, whether it comes from the first body bytes or from perform after
  // an empty answer.
  bool headSent = false;
  // Body bytes that arrived in the library's current round of reading; they go on together
  // when the round ends, so a fast answer is passed on in a few large pieces rather than one
  // per TLS record.
  std::string pending;
  // The first error from the body, the receiver or a flush. Once it is set, every callback aborts,
  // and perform returns it ahead of libcurl's own code.
  base::Error failed;

  // Clears pending even when Body fails, so the same bytes are never handed on twice.
  base::Error flush() {
    if (pending.empty()) return {};
    base::Error e = out->Body(pending);
    pending.clear();
    return e;
  }

  // The first value of a header of the final answer, or empty.
  std::string header(const char* name) const {
    curl_header* h = nullptr;
    // Index 0 picks the first occurrence, origin CURLH_HEADER leaves out trailers, and request -1
    // means the last request of the transfer. A missing header and a lookup failure both give an
    // empty string.
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK) return {};
    return h->value;
  }

  base::Error sendHead() {
    // Set before calling Head, so a failing Head is not retried by a later callback.
    headSent = true;
    AnswerHead head;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    head.contentType = header("Content-Type");
    head.disposition = header("Content-Disposition");
    return out->Head(head);
  }
};

size_t onBody(char* data, size_t size, size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  size_t n = size * count;
  if (!t->headSent) t->failed = t->sendHead();
  // Flushes before the batch would pass kReceiveBuffer. For example, 500 KiB pending plus a 16 KiB
  // write first sends the 500 KiB on, then starts a new batch with the 16 KiB.
  if (!t->failed && t->pending.size() + n > static_cast<size_t>(kReceiveBuffer)) {
    t->failed = t->flush();
  }
  if (!t->failed) t->pending.append(data, n);
  // CURL_WRITEFUNC_ERROR makes libcurl stop the transfer. The reason is kept in failed.
  return t->failed ? CURL_WRITEFUNC_ERROR : n;
}

size_t onRead(char* buf, size_t size, size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  // A result of 0 tells libcurl the body has ended.
  auto n = t->body->Read(buf, size * count);
  if (!n) {
    t->failed = n.error();
    return CURL_READFUNC_ABORT;
  }
  t->read += *n;
  return *n;
}

int onSeek(void* arg, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(arg);
  // Only a rewind to the very start is supported, which libcurl asks for when it must send the
  // body again.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  if (t->read > 0 && !t->body->Rewind()) return CURL_SEEKFUNC_CANTSEEK;
  t->read = 0;
  return CURL_SEEKFUNC_OK;
}

// Called when a round of reading and writing ends (and at least once a second).
int onProgress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(arg);
  // Any nonzero return aborts the transfer, so a cancelled context is noticed no later than the
  // next call of this callback.
  if (t->ctx->Err()) return 1;
  if (!t->failed) t->failed = t->flush();
  return t->failed ? 1 : 0;
}

CURLcode onSSLContext(CURL*, void* sslctx, void* arg) {
  // Runs for each new TLS context of the handle, giving it that handle's PinCheck. A refusal
  // surfaces as a handshake failure and is recorded in pin.failure, which perform reads.
  configurePinnedTLS(static_cast<SSL_CTX*>(sslctx), static_cast<PinCheck*>(arg));
  return CURLE_OK;
}

bool hasAccept(const std::vector<std::string>& headers) {
  return std::any_of(headers.begin(), headers.end(),
                     [](const std::string& h) { return base::HasPrefixFold(h, "accept:"); });
}

// A cookie path covers a request path when it is a prefix ending at a "/" boundary.
bool pathMatches(std::string_view cookiePath, std::string_view path) {
  // When path is shorter than cookiePath the prefix comparison fails here, so the index below is
  // always in range. For example, "/api" covers "/api" and "/api/x" but not "/apix", and "/api/"
  // covers "/api/x".
  if (path.substr(0, cookiePath.size()) != cookiePath) return false;
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         path[cookiePath.size()] == '/';
}

bool domainMatches(std::string domain, bool tail, const std::string& host) {
  if (domain.starts_with('.')) domain.erase(0, 1);
  domain = base::ToLower(domain);
  if (host == domain) return true;
  // With tail set, ".Example.com" matches "pbx.example.com" but not "badexample.com". The host is
  // expected to be lower-cased already.
  return tail && host.size() > domain.size() && host.ends_with("." + domain);
}

// Keeps the answer in memory, failing with kTooLarge past limit bytes.
class Collect : public AnswerReceiver {
 public:
  Collect(Answer& answer, size_t limit) : answer_(answer), limit_(limit) {}
  base::Error Head(const AnswerHead& head) override {
    answer_.status = head.status;
    return {};
  }
  base::Error Body(std::string_view piece) override {
    // Written as a subtraction so the sum cannot overflow. The body never exceeds the limit, so
    // the difference cannot wrap. For example, with limit 10, a body of 8 and a piece of 3, 3 > 2
    // gives kTooLarge.
    if (piece.size() > limit_ - answer_.body.size()) return kTooLarge;
    answer_.body += piece;
    return {};
  }

 private:
  Answer& answer_;
  size_t limit_;
};

}  // namespace

// The cookie jar and DNS cache that every handle of the transport uses.
struct Transport::Share {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by curl_lock_data. The shared-or-exclusive
  // request is ignored, so every lock is exclusive.
  std::mutex locks[CURL_LOCK_DATA_LAST];

  Share() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
    // The share keeps a pointer to this object, so a Share must stay where it is, as it does
    // behind share_.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  }
  ~Share() { curl_share_cleanup(share); }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* arg) {
    static_cast<Share*>(arg)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* arg) {
    static_cast<Share*>(arg)->locks[data].unlock();
  }
};

// An easy handle with its own connections, and the pin check of its handshakes. What is the
// same for every request is set once here; perform sets the rest on every request.
struct Transport::Handle {
  CURL* curl = nullptr;
  PinCheck pin;
  // libcurl writes its failure text here. The buffer lives as long as the handle that points to
  // it.
  char error[CURL_ERROR_SIZE] = {};

  Handle(CURLSH* share, Trust* trust) : curl(curl_easy_init()) {
    // Borrowed from the Transport's trust_, which outlives every handle.
    pin.trust = trust;
    CURL* c = curl;
    curl_easy_setopt(c, CURLOPT_SHARE, share);
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // An empty proxy and a no-proxy list of "*" keep environment proxy settings from applying.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);  // the Trust decides instead
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    // Without resumed sessions every connection runs a full handshake, so the server's
    // certificates always reach the pin check.
    curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &pin);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectMillis);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kSendBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, onSeek);
    // Needed for the progress callback to run at all.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  }
  ~Handle() { curl_easy_cleanup(curl); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

Transport::Transport(std::string authority, std::shared_ptr<Trust> trust)
    : authority_(std::move(authority)), trust_(std::move(trust)) {
  initCurlOnce();
  share_ = std::make_unique<Share>();
}

Transport::~Transport() {
  idle_.clear();  // handles go before the share they use
  share_.reset();
}

std::unique_ptr<Transport::Handle> Transport::take() {
  {
    std::lock_guard lock(idleMu_);
    if (!idle_.empty()) {
      auto h = std::move(idle_.back());
      idle_.pop_back();
      return h;
    }
  }
  // The handle is built after the lock is released, so creating one does not hold up other
  // threads.
  return std::make_unique<Handle>(share_->share, trust_.get());
}

void Transport::giveBack(std::unique_ptr<Handle> h) {
  std::lock_guard lock(idleMu_);
  // A handle not kept here is freed when h goes out of scope.
  if (idle_.size() < kMaxIdleHandles) idle_.push_back(std::move(h));
}

base::Result<Answer> Transport::Do(const base::Context& ctx, const Request& req, size_t limit,
                                   std::chrono::milliseconds overall) {
  std::optional<StringBody> body;
  if (req.body) body.emplace(*req.body);
  Answer answer;
  Collect collect(answer, limit);
  base::Error e =
      perform(ctx, {req.method, req.url, req.headers, body ? &*body : nullptr}, collect, overall);
  // kTooLarge is passed back unwrapped, so callers can still test for it. Collect keeps only the
  // status of the head.
  if (e.Is(kTooLarge)) return base::Fail(e);
  if (e) return base::Fail(base::Error::Wrap("cannot reach Ostrel at " + authority_, e));
  return answer;
}

base::Error Transport::Stream(const base::Context& ctx, const StreamRequest& req,
                              AnswerReceiver& out) {
  // Zero means no overall limit, so only ctx's deadline applies.
  return perform(ctx, req, out, std::chrono::milliseconds::zero());
}

base::Error Transport::perform(const base::Context& ctx, const StreamRequest& req,
                               AnswerReceiver& out, std::chrono::milliseconds overall) {
  if (auto e = ctx.Err()) return e;
  auto h = take();
  CURL* c = h->curl;

  auto timeout = overall;
  if (ctx.HasDeadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Deadline() -
                                                                      base::Context::Clock::now());
    // A deadline already past would give zero or less, and libcurl reads zero as no limit, so at
    // least 1 ms is set instead. For example, overall 30 s with 5 s left gives 5000 ms, and
    // overall 0 with no deadline leaves 0.
    left = std::max(left, std::chrono::milliseconds(1));
    timeout = timeout.count() == 0 ? left : std::min(timeout, left);
  }
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));

  // The handle keeps these pointers after the transfer, but the next perform replaces them before
  // running again.
  Transfer t{.curl = c, .ctx = &ctx, .body = req.body, .out = &out};
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_READDATA, &t);
  curl_easy_setopt(c, CURLOPT_SEEKDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  // Handles are reused, so a method set for an earlier request is cleared here.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  if (req.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (req.body != nullptr) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    auto length = req.body->Length();
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     length ? static_cast<curl_off_t>(*length) : curl_off_t{-1});
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  // A custom method is set only when the method differs from what the options above send. For
  // example, PUT with a body sends POST's options with "PUT", and DELETE without one sends GET's
  // options with "DELETE".
  if (req.method != "HEAD" && req.method != (req.body != nullptr ? "POST" : "GET")) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  curl_slist* headers = nullptr;
  for (const auto& line : req.headers) headers = curl_slist_append(headers, line.c_str());
  // An empty "Accept:" stops libcurl from adding its default Accept line.
  if (!hasAccept(req.headers)) headers = curl_slist_append(headers, "Accept:");
  // Stops an Expect line being sent, so the body goes out without waiting for a 100 Continue
  // answer.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  // Clears what the handle's previous request left, so no earlier failure or message is reported.
  h->pin.failure = {};
  h->error[0] = '\0';
  CURLcode code = curl_easy_perform(c);
  // Bytes from the last round may arrive after the final progress call, so they are sent on here.
  if (!t.failed) t.failed = t.flush();
  // An answer with no body still gets its Head, but only on success.
  if (code == CURLE_OK && !t.failed && !t.headSent) t.failed = t.sendHead();
  // Unset before the list is freed, so the pooled handle holds no dangling pointer.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_slist_free_all(headers);
  base::Error pinFailure = h->pin.failure;
  // Copied before giveBack, since another thread may reuse the handle at once.
  std::string curlText = h->error[0] ? h->error : curl_easy_strerror(code);
  giveBack(std::move(h));

  if (t.failed) return t.failed;
  if (code == CURLE_OK) return {};
  // A pin refusal is reported only when the transfer failed, ahead of ctx's error and libcurl's
  // text.
  if (pinFailure) return pinFailure;
  if (auto e = ctx.Err()) return e;
  return base::Error(curlText);
}

bool Transport::HasCookie(std::string_view name, std::string_view path) {
  auto h = take();
  curl_slist* cookies = nullptr;
  // The jar is shared, so any handle lists every cookie. The list is a copy and is freed below.
  curl_easy_getinfo(h->curl, CURLINFO_COOKIELIST, &cookies);
  const std::string host = base::ToLower(serverName(authority_));
  const auto now = static_cast<long long>(std::time(nullptr));
  bool found = false;
  // Lines of the Netscape format: domain, tail match, path, secure, expiry, name, value.
  for (curl_slist* line = cookies; line != nullptr && !found; line = line->next) {
    std::vector<std::string_view> f;
    std::string_view rest = line->data;
    for (size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest.remove_prefix(tab + 1)) {
      f.push_back(rest.substr(0, tab));
    }
    f.push_back(rest);
    // Lines with fewer than seven fields are skipped.
    if (f.size() < 7) continue;
    std::string domain(f[0]);
    // Drops the 10-character marker that libcurl puts before the domain of HttpOnly cookies.
    if (domain.starts_with("#HttpOnly_")) domain.erase(0, 10);
    long long expiry = std::atoll(std::string(f[4]).c_str());
    // An expiry of 0 marks a session cookie, which counts as live. The loop stops at the first
    // match.
    found = f[5] == name && domainMatches(domain, f[1] == "TRUE", host) &&
            pathMatches(f[2], path) && (expiry == 0 || expiry > now);
  }
  curl_slist_free_all(cookies);
  giveBack(std::move(h));
  return found;
}

}  // namespace ostrel
