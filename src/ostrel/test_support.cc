/*
 * Provides the Ostrel tests' shared machinery. It parses callback queries, keeps refresh tokens in
 * memory, and builds sessions wired to pin recorders, the token store and the manual clock. It
 * also filters the fake's request log by path and reads the fake's certificates as DER.
 * signInThroughBrowser chains BeginSignIn, the fake's visit as identity provider, and
 * CompleteSignIn.
 */
#include "ostrel/test_support.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

#include <boost/url/parse.hpp>

#include "ostrel/errors.h"

namespace ostrel::testing {

CallbackQuery queryOf(const std::string& url) {
  CallbackQuery query;
  auto u = boost::urls::parse_uri(url);
  if (!u) return query;
  // Repeated keys collect all their values in order. An unparsable address gives an empty query.
  for (auto param : u->params()) query[param.key].push_back(param.value);
  return query;
}

TokenStore MemoryTokens::store() {
  return TokenStore{
      [this](const std::string& key) -> base::Result<std::optional<std::string>> {
        std::lock_guard lock(mu);
        // Every Get counts, even one that failGet makes fail; the caching tests compare this
        // count.
        ++gets;
        if (failGet) return base::Fail("keyring is locked");
        auto it = tokens.find(key);
        // A missing key is an empty optional, not an error.
        if (it == tokens.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
      },
      [this](const std::string& key, const std::string& token) {
        std::lock_guard lock(mu);
        tokens[key] = token;
        return base::Error();
      },
      [this](const std::string& key) {
        std::lock_guard lock(mu);
        tokens.erase(key);
        return base::Error();
      }};
}

void OstrelTest::SetUp() {
  // Stops the test at once when the fake could not start, since every test needs it.
  ASSERT_FALSE(fake.startError()) << fake.startError().Text();
  // The test CA stands for the system's roots.
  setenv("SSL_CERT_FILE", fake.caFile().c_str(), 1);
}

Settings OstrelTest::settings() const {
  return Settings{fake.ostrelAuthority(), "alice", "secret", "", fake.pbxAuthority(), ""};
}

std::unique_ptr<Session> OstrelTest::makeSession(const Settings& s) {
  // Each recorder appends the host and record under pins.mu, keeping Ostrel and PBX pins apart.
  auto c = std::make_unique<Session>(
      [this](const std::string& host, const std::string& record) {
        std::lock_guard lock(pins.mu);
        pins.ostrel.emplace_back(host, record);
      },
      [this](const std::string& host, const std::string& record) {
        std::lock_guard lock(pins.mu);
        pins.pbx.emplace_back(host, record);
      });
  c->SetTokenStore(tokens.store());
  c->setClock([this] { return clock.now(); });
  c->Configure(s);
  return c;
}

std::vector<boost::json::object> OstrelTest::requestsTo(const std::string& path) {
  std::vector<boost::json::object> out;
  for (const auto& entry : fake.requestLog()) {
    const auto& request = entry.as_object();
    std::string url(request.at("url").as_string());
    // Logged URLs include the fake's base path and may carry a query. The query is cut off before
    // comparing.
    if (url.substr(0, url.find('?')) == "/nuvro" + path) out.push_back(request);
  }
  return out;
}

std::string OstrelTest::certDER(const std::string& name) const {
  std::string path = fake.certDir() + "/" + name + ".pem";
  FILE* f = std::fopen(path.c_str(), "r");
  // A missing or unreadable PEM file gives an empty string.
  if (f == nullptr) return {};
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (cert == nullptr) return {};
  unsigned char* out = nullptr;
  // i2d_X509 allocates out and returns its length. The bytes are copied into der before out is
  // freed.
  int size = i2d_X509(cert, &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(size));
  OPENSSL_free(out);
  X509_free(cert);
  return der;
}

base::Error OstrelTest::signInThroughBrowser(Session& client) {
  auto url = client.BeginSignIn({}, kCallback, "");
  if (!url) return url.error();
  return client.CompleteSignIn({}, queryOf(fake.visit(*url)));
}

}  // namespace ostrel::testing
