/*
 * Makes the trust decision for one handshake. It fingerprints the leaf with SHA-256, compares it
 * to the configured record (want_) or to the one seen in this session (seen_), and otherwise
 * verifies the chain against the system's default roots. A fingerprint pin that no longer matches
 * is raised to "public" when the chain now validates. A "public" record refuses any chain that
 * does not validate. With no record, the first handshake fills seen_ and later ones must agree
 * with it. mu_ guards want_ and seen_, and is not held during chain verification or onPin_ calls.
 */
#include "ostrel/trust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "base/net.h"
#include "base/strings.h"
#include "ostrel/authority.h"
#include "ostrel/openssl_error.h"

namespace ostrel {
namespace {

constexpr std::string_view kPublic = "public";

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parseDER(std::string_view der) {
  auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_X509 parses one certificate and gives null when it is malformed. Bytes after that
  // certificate are ignored.
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// What messages show of a fingerprint: its first 16 digits and an ellipsis.
std::string shown(const std::string& fp) { return fp.substr(0, 16) + "\u2026"; }

}  // namespace

bool IsPublic(std::string_view record) { return base::EqualFold(base::TrimSpace(record), kPublic); }

bool sameRecord(std::string_view a, std::string_view b) {
  return base::EqualFold(base::TrimSpace(a), base::TrimSpace(b));
}

std::string fingerprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // SHA-256 gives 32 bytes, so the hex string is 64 digits long.
  EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr);
  return base::HexLower(std::string_view(reinterpret_cast<char*>(digest), size));
}

base::Result<bool> chainsPublicly(const std::vector<std::string>& rawCerts, std::string_view host) {
  X509Ptr leaf = rawCerts.empty() ? nullptr : parseDER(rawCerts[0]);
  if (!leaf) {
    return base::Fail(base::Error::Wrap("unparseable server certificate", base::Error(opensslError("malformed certificate"))));
  }
  std::vector<X509Ptr> parsed;
  STACK_OF(X509)* intermediates = sk_X509_new_null();
  for (size_t i = 1; i < rawCerts.size(); ++i) {
    // Intermediates that fail to parse are left out. parsed owns the rest, while the stack only
    // borrows them, so sk_X509_free below frees the stack alone.
    if (X509Ptr cert = parseDER(rawCerts[i])) {
      sk_X509_push(intermediates, cert.get());
      parsed.push_back(std::move(cert));
    }
  }
  // Clearing the OpenSSL error queue before and after stops stale errors from showing up in later
  // error messages.
  ERR_clear_error();
  X509_STORE* roots = X509_STORE_new();
  X509_STORE_set_default_paths(roots);
  X509_STORE_CTX* check = X509_STORE_CTX_new();
  bool ok = false;
  if (X509_STORE_CTX_init(check, roots, leaf.get(), intermediates) == 1) {
    X509_STORE_CTX_set_purpose(check, X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(check);
    std::string name = serverName(host);
    // An IP literal is matched against the certificate's IP addresses, and any other name against
    // its DNS names.
    if (base::IsIP(name)) {
      X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    }
    // A chain that does not verify, or a context that cannot be set up, gives false rather than an
    // error.
    ok = X509_verify_cert(check) == 1;
  }
  X509_STORE_CTX_free(check);
  X509_STORE_free(roots);
  sk_X509_free(intermediates);
  ERR_clear_error();
  return ok;
}

std::string Trust::recorded() const {
  std::lock_guard lock(mu_);
  return want_.empty() ? seen_ : want_;
}

bool Trust::adopt(std::string_view record) {
  std::lock_guard lock(mu_);
  if (!sameRecord(record, want_.empty() ? seen_ : want_)) return false;
  // The record is stored as given, untrimmed. For example, " ABcd…" matches a record in force of
  // "abcd…" and is adopted.
  want_ = record;
  return true;
}

base::Error Trust::verify(const std::vector<std::string>& rawCerts) {
  if (rawCerts.empty()) return base::Error("server presented no certificate");
  const std::string fp = fingerprint(rawCerts[0]);
  std::string record;
  {
    std::lock_guard lock(mu_);
    // A non-empty want_ takes precedence, so seen_ matters only when nothing is configured.
    record = base::TrimSpace(want_);
    if (record.empty()) record = base::TrimSpace(seen_);
  }

  if (!record.empty() && !IsPublic(record)) {
    // A matching pin is accepted without any chain check.
    if (base::EqualFold(record, fp)) return {};
    auto pub = chainsPublicly(rawCerts, host_);
    if (!pub) return pub.error();
    if (!*pub) {
      return base::Error("certificate for " + host_ + " does not match the pinned fingerprint (" +
                         shown(fp) +
                         "): the appliance may have been replaced. If this was expected \u2014 a "
                         "reissued self-signed certificate \u2014 save the connection settings "
                         "again, which clears the record so the new one is accepted");
    }
    bool wasPublic;
    {
      std::lock_guard lock(mu_);
      wasPublic = IsPublic(want_);
      // Both records become "public". onPin_ is skipped when want_ was already public, so a
      // handshake that lost the race to upgrade does not report it again.
      want_ = seen_ = kPublic;
    }
    if (!wasPublic && onPin_) onPin_(host_, std::string(kPublic));
    return {};
  }

  if (IsPublic(record)) {
    auto pub = chainsPublicly(rawCerts, host_);
    if (!pub) return pub.error();
    if (*pub) return {};
    return base::Error("certificate for " + host_ +
                       " no longer validates against the system trust store (" + shown(fp) +
                       "): this host presented a publicly-trusted certificate before, and a "
                       "self-signed one is a downgrade");
  }

  // No record yet. A publicly valid chain records "public", and any other records the fingerprint.
  auto pub = chainsPublicly(rawCerts, host_);
  if (!pub) return pub.error();
  const std::string value = *pub ? std::string(kPublic) : fp;
  bool first;
  bool same;
  {
    std::lock_guard lock(mu_);
    first = seen_.empty();
    // Only the handshake that finds seen_ empty fills it and reports it. Concurrent first
    // handshakes that saw the same value pass the comparison below.
    if (first) seen_ = value;
    same = base::EqualFold(seen_, value);
  }
  if (!same) {
    return base::Error("the certificate for " + host_ + " changed mid-session (" + shown(fp) + ")");
  }
  if (first && onPin_) onPin_(host_, value);
  return {};
}

}  // namespace ostrel
