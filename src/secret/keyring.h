// The seam to the Secret Service: three calls on one item, found by service and account, and
// a probe of the bus. Each call frees every GLib object it made before it returns, and calls
// into libsecret one at a time because libsecret does not promise to be thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace secret {

// What the keyring answered. A failure carries the GLib error's domain, code and message.
struct KeyringStatus {
  enum Outcome { kOk, kNotFound, kFailed };
  Outcome outcome = kOk;
  std::string domain;
  int code = 0;
  std::string message;
};

// Replaces the secret of every matching item, or makes a new item in the default collection
// with the label kLabel when none matches; kNotFound is never answered.
KeyringStatus nuvro_kc_set(const std::string& service, const std::string& account,
                           std::string_view secret);
// The secret of one matching item into secret; an item that stays locked is a failure.
KeyringStatus nuvro_kc_get(const std::string& service, const std::string& account,
                           std::string& secret);
// Deletes every matching item; kNotFound when there was none.
KeyringStatus nuvro_kc_delete(const std::string& service, const std::string& account);

// Empty when a Secret Service answers on the session bus, otherwise the sentence that says
// what is missing.
std::string keyringProblem();

// The error of a failed status for the operation word ("store", "lookup", "delete").
base::Error describe(std::string_view operation, const KeyringStatus& status);

}  // namespace secret
