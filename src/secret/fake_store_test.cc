/*
 * Tests FakeStore through its Ops and its direct accessors. Passwords and tokens are kept apart
 * under the same key, and secrets are truncated at a NUL. FailOn errors hit only the named
 * operations until Recover, and MakeUnavailable gives per-operation keychain messages while stored
 * data survives. The call log leaves out the Put helpers and Available, and no write is lost
 * across eight concurrent writers.
 */
#include "secret/fake_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "secret/secret.h"

namespace secret::testing {
namespace {

TEST(FakeStore, KeepsPasswordsAndTokensApart) {
  FakeStore store;
  Ops ops = store.ops();
  // An error converts to false on success, so ASSERT_FALSE means the call worked.
  ASSERT_FALSE(ops.Set("alice", "pw1"));
  ASSERT_FALSE(ops.SetToken("alice", "tok1"));
  EXPECT_EQ(ops.Get("alice").value_or("?"), "pw1");
  EXPECT_EQ(ops.GetToken("alice").value_or("?"), "tok1");
  EXPECT_TRUE(ops.Has("alice"));

  ASSERT_FALSE(ops.Delete("alice"));
  EXPECT_FALSE(ops.Has("alice"));
  EXPECT_TRUE(ops.Get("alice").error().Is(kNoStoredPassword));
  // Deleting the password leaves the token under the same key.
  EXPECT_EQ(store.Token("alice"), "tok1");
  ASSERT_FALSE(ops.DeleteToken("alice"));
  EXPECT_TRUE(ops.GetToken("alice").error().Is(kNoStoredPassword));
  // The token is already gone, so this second delete finds nothing and still succeeds.
  EXPECT_FALSE(ops.DeleteToken("alice")) << "deleting nothing is no error";
  EXPECT_TRUE(ops.Available());
  EXPECT_EQ(ops.Problem(), "");
}

TEST(FakeStore, KeepsUpToFirstNul) {
  FakeStore store;
  // The explicit length 5 keeps the embedded NUL that a C string would end at.
  ASSERT_FALSE(store.ops().Set("alice", std::string_view("ab\0cd", 5)));
  EXPECT_EQ(store.Password("alice"), "ab");
}

TEST(FakeStore, FailsOnDemandUntilRecovered) {
  FakeStore store;
  Ops ops = store.ops();
  store.PutPassword("alice", "old");
  const base::Error refused("keychain store failed: refused (test 1)");
  store.FailOn(Operation::Set, refused);
  // Failing Has makes it answer false even though alice is stored.
  store.FailOn(Operation::Has, base::Error("unused"));

  EXPECT_TRUE(ops.Set("alice", "new").Is(refused));
  EXPECT_EQ(store.Password("alice"), "old") << "a failed store changes nothing";
  EXPECT_FALSE(ops.Has("alice"));
  // Get was not given to FailOn, so it still reads the old password.
  EXPECT_EQ(ops.Get("alice").value_or("?"), "old") << "only the named operations fail";

  store.Recover();
  EXPECT_FALSE(ops.Set("alice", "new"));
  EXPECT_TRUE(ops.Has("alice"));
  EXPECT_EQ(store.Password("alice"), "new");
}

TEST(FakeStore, PlaysMissingKeyring) {
  FakeStore store;
  Ops ops = store.ops();
  store.PutToken("k", "t");
  store.MakeUnavailable("no keyring here");
  EXPECT_FALSE(ops.Available());
  EXPECT_EQ(ops.Problem(), "no keyring here");
  // Has reports the unavailability only as false.
  EXPECT_FALSE(ops.Has("k"));

  struct Case {
    base::Error error;
    std::string text;
  } cases[] = {
      {ops.Set("k", "p"), "keychain store failed: no keyring here"},
      {ops.SetToken("k", "p"), "keychain store failed: no keyring here"},
      {ops.Get("k").error(), "keychain lookup failed: no keyring here"},
      {ops.GetToken("k").error(), "keychain lookup failed: no keyring here"},
      {ops.Delete("k"), "keychain delete failed: no keyring here"},
      {ops.DeleteToken("k"), "keychain delete failed: no keyring here"},
  };
  // Sets read as "store", gets as "lookup" and deletes as "delete", for passwords and tokens
  // alike.
  for (const auto& c : cases) EXPECT_EQ(c.error.Text(), c.text);
  // The failed SetToken left the token put earlier untouched.
  EXPECT_EQ(store.Token("k"), "t");

  store.Recover();
  EXPECT_TRUE(ops.Available());
  // The token stored before the outage is readable again after Recover.
  EXPECT_EQ(ops.GetToken("k").value_or("?"), "t");
}

TEST(FakeStore, RecordsCallsButNotFilling) {
  FakeStore store;
  Ops ops = store.ops();
  store.PutPassword("alice", "pw");
  ops.Has("alice");
  ops.Set("bob", "pw");
  ops.DeleteToken("alice@h:443");
  // Available takes no key and is not recorded, and neither is PutPassword.
  ops.Available();
  EXPECT_EQ(store.Calls(), (std::vector<Call>{{Operation::Has, "alice"},
                                              {Operation::Set, "bob"},
                                              {Operation::DeleteToken, "alice@h:443"}}));
}

TEST(FakeStore, TakesCallsFromManyThreads) {
  FakeStore store;
  Ops ops = store.ops();
  {
    // The jthreads join when the block ends, so all 800 Sets finish before the checks.
    std::vector<std::jthread> workers;
    workers.reserve(8);
    for (int i = 0; i < 8; ++i) {
      workers.emplace_back([&ops, i] {
        for (int j = 0; j < 100; ++j) ops.Set("user" + std::to_string(i), std::to_string(j));
      });
    }
  }
  // Each thread writes its own key with 0 to 99 in order, so the last value is "99".
  for (int i = 0; i < 8; ++i) EXPECT_EQ(store.Password("user" + std::to_string(i)), "99");
  // 8 threads of 100 Sets give 800 recorded calls, and none is lost under the lock.
  EXPECT_EQ(store.Calls().size(), 800u);
}

}  // namespace
}  // namespace secret::testing
