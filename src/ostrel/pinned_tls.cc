/*
 * Sets up an SSL_CTX so that the verdict on a server's certificate comes from the PinCheck's Trust
 * judging the DER bytes of what was presented, not from OpenSSL's chain check. configurePinnedTLS
 * installs verifyPresented with the PinCheck as its argument; in each handshake the callback
 * encodes the untrusted chain, or only the leaf when there is no chain, hands the list to
 * Trust::verify and keeps the result in failure.
 */
#include "ostrel/pinned_tls.h"

#include <openssl/x509.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

std::string der(X509* cert) {
  unsigned char* out = nullptr;
  int size = i2d_X509(cert, &out);
  // A failed encoding becomes an empty entry, which still goes to the Trust.
  if (size <= 0) return {};
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(size));
  OPENSSL_free(out);
  return bytes;
}

// Replaces OpenSSL's whole chain verification; with SSL_VERIFY_PEER a 0 aborts the handshake.
int verifyPresented(X509_STORE_CTX* store, void* arg) {
  auto* check = static_cast<PinCheck*>(arg);
  std::vector<std::string> presented;
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) presented.push_back(der(sk_X509_value(chain, i)));
  } else if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
    presented.push_back(der(leaf));
  }
  check->failure = check->trust->verify(presented);
  if (check->failure) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

}  // namespace

void configurePinnedTLS(SSL_CTX* ctx, PinCheck* check) {
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, verifyPresented, check);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
}

}  // namespace ostrel
