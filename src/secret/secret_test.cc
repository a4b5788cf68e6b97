/*
 * Checks the store's pure parts without a keyring: SameAccount's byte-for-byte rule, the text
 * describe builds from an operation and a KeyringStatus, and that kNoStoredPassword is matched by
 * identity.
 */
#include "secret/secret.h"

#include <gtest/gtest.h>

#include "secret/keyring.h"

namespace secret {
namespace {

// Strings differing in any byte never match: no case folding, no trimming, no Unicode
// normalization.
TEST(SameAccount, EmptyOrByteForByte) {
  struct Case {
    std::string storedUnder, user;
    bool same;
  } cases[] = {
      {"", "alice", true},      {"", "", true},
      {"alice", "alice", true}, {"alice", "Alice", false},
      {"alice", "", false},     {"alice", "alice ", false},
      {"alice", "bob", false},  {"é", "e\xcc\x81", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameAccount(c.storedUnder, c.user), c.same) << c.storedUnder << " / " << c.user;
  }
}

TEST(Describe, NamesOperationReasonAndStatus) {
  struct Case {
    std::string operation;
    KeyringStatus status;
    std::string text;
  } cases[] = {
      {"store",
       {KeyringStatus::kFailed, "secret-error", 2, "Cannot create an item in a locked collection"},
       "keychain store failed: Cannot create an item in a locked collection (secret-error 2)"},
      {"lookup",
       {KeyringStatus::kFailed, "g-dbus-error-quark", 2, "The name is not activatable"},
       "keychain lookup failed: The name is not activatable (g-dbus-error-quark 2)"},
      {"delete",
       {KeyringStatus::kFailed, "g-io-error-quark", 0, ""},
       "keychain delete failed (g-io-error-quark 0)"},
      {"lookup",
       {KeyringStatus::kFailed, "g-dbus-error-quark", -1, ""},
       "keychain lookup failed (g-dbus-error-quark -1)"},
  };
  for (const auto& c : cases) {
    base::Error e = describe(c.operation, c.status);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_FALSE(e.Is(kNoStoredPassword));
  }
}

TEST(NoStoredPassword, IsOneValueWithItsText) {
  EXPECT_EQ(kNoStoredPassword.Text(), "no stored password");
  // A new Error with the same text is not Is(kNoStoredPassword), so callers cannot forge it by
  // message.
  EXPECT_FALSE(base::Error("no stored password").Is(kNoStoredPassword));
}

}  // namespace
}  // namespace secret
