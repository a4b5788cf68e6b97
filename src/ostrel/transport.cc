#include "ostrel/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>

#include "base/strings.h"
#include "ostrel/authority.h"
#include "ostrel/errors.h"
#include "ostrel/pinned_tls.h"

namespace ostrel {
namespace {

constexpr long kConnectMillis = 8000;
constexpr size_t kMaxIdleHandles = 8;

void initCurlOnce() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// One request's answer in the making.
struct Reading {
  std::string body;
  size_t limit = 0;
  bool overflow = false;
  const base::Context* ctx = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* arg) {
  auto* r = static_cast<Reading*>(arg);
  size_t n = size * count;
  size_t room = r->limit + 1 - r->body.size();
  r->body.append(data, std::min(n, room));
  if (r->body.size() > r->limit) {
    r->overflow = true;
    return 0;  // ends the transfer
  }
  return n;
}

int onProgress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* r = static_cast<Reading*>(arg);
  return r->ctx->Err() ? 1 : 0;
}

CURLcode onSSLContext(CURL*, void* sslctx, void* arg) {
  configurePinnedTLS(static_cast<SSL_CTX*>(sslctx), static_cast<PinCheck*>(arg));
  return CURLE_OK;
}

bool hasAccept(const std::vector<std::string>& headers) {
  return std::any_of(headers.begin(), headers.end(),
                     [](const std::string& h) { return base::HasPrefixFold(h, "accept:"); });
}

// A cookie path covers a request path when it is a prefix ending at a "/" boundary.
bool pathMatches(std::string_view cookiePath, std::string_view path) {
  if (path.substr(0, cookiePath.size()) != cookiePath) return false;
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         path[cookiePath.size()] == '/';
}

bool domainMatches(std::string domain, bool tail, const std::string& host) {
  if (domain.starts_with('.')) domain.erase(0, 1);
  domain = base::ToLower(domain);
  if (host == domain) return true;
  return tail && host.size() > domain.size() && host.ends_with("." + domain);
}

}  // namespace

// The cookie jar and DNS cache that every handle of the transport uses.
struct Transport::Share {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  Share() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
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

// An easy handle with its own connections, and the pin check of its handshakes.
struct Transport::Handle {
  CURL* curl = nullptr;
  PinCheck pin;
  char error[CURL_ERROR_SIZE] = {};

  Handle() : curl(curl_easy_init()) {}
  ~Handle() { curl_easy_cleanup(curl); }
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
  auto h = std::make_unique<Handle>();
  h->pin.trust = trust_.get();
  return h;
}

void Transport::giveBack(std::unique_ptr<Handle> h) {
  std::lock_guard lock(idleMu_);
  if (idle_.size() < kMaxIdleHandles) idle_.push_back(std::move(h));
}

base::Result<Answer> Transport::Do(const base::Context& ctx, const Request& req, size_t limit,
                                   std::chrono::milliseconds overall) {
  if (auto e = ctx.Err()) return base::Fail(base::Error::Wrap("cannot reach Ostrel at " + authority_, e));
  auto h = take();
  CURL* c = h->curl;
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_SHARE, share_->share);
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h->error);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);  // the Trust decides instead
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &h->pin);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectMillis);

  auto timeout = overall;
  if (ctx.HasDeadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Deadline() -
                                                                      base::Context::Clock::now());
    left = std::max(left, std::chrono::milliseconds(1));
    timeout = timeout.count() == 0 ? left : std::min(timeout, left);
  }
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));

  Reading reading;
  reading.limit = limit;
  reading.ctx = &ctx;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reading);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &reading);

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  if (req.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  }
  if (req.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (req.method != (req.body ? "POST" : "GET")) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  curl_slist* headers = nullptr;
  for (const auto& line : req.headers) headers = curl_slist_append(headers, line.c_str());
  if (!hasAccept(req.headers)) headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  h->pin.failure = {};
  h->error[0] = '\0';
  CURLcode code = curl_easy_perform(c);
  curl_slist_free_all(headers);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  base::Error pinFailure = h->pin.failure;
  std::string curlText = h->error[0] ? h->error : curl_easy_strerror(code);
  giveBack(std::move(h));

  if (reading.overflow) return base::Fail(kTooLarge);
  if (code != CURLE_OK) {
    base::Error cause = pinFailure;
    if (!cause) cause = ctx.Err();
    if (!cause) cause = base::Error(curlText);
    return base::Fail(base::Error::Wrap("cannot reach Ostrel at " + authority_, cause));
  }
  return Answer{status, std::move(reading.body)};
}

bool Transport::HasCookie(std::string_view name, std::string_view path) {
  auto h = take();
  curl_easy_setopt(h->curl, CURLOPT_SHARE, share_->share);
  curl_slist* cookies = nullptr;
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
    if (f.size() < 7) continue;
    std::string domain(f[0]);
    if (domain.starts_with("#HttpOnly_")) domain.erase(0, 10);
    long long expiry = std::atoll(std::string(f[4]).c_str());
    found = f[5] == name && domainMatches(domain, f[1] == "TRUE", host) &&
            pathMatches(f[2], path) && (expiry == 0 || expiry > now);
  }
  curl_slist_free_all(cookies);
  giveBack(std::move(h));
  return found;
}

}  // namespace ostrel
