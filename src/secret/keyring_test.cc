// Runs only inside the worlds that keyring_test.sh makes; NUVRO_SECRET_WORLD names the world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "secret/glib_call.h"
#include "secret/ops.h"
#include "secret/secret.h"

namespace secret {
namespace {

using ::testing::MatchesRegex;

// Empty when NUVRO_SECRET_WORLD is unset, which no fixture's SetUp accepts, so every test here
// fails at once outside the scripted worlds.
std::string world() {
  const char* w = std::getenv("NUVRO_SECRET_WORLD");
  return w != nullptr ? w : "";
}

// An item as the keyring holds it, read past the store under test.
struct Item {
  std::string label;
  std::string secret;
  std::string path;
};

using ServiceRef = Owned<SecretService, g_object_unref>;

// Connects to the Secret Service with a session open, to read and write items directly rather than
// through the store. On failure it records the error and still returns the service, which may be
// null; the message after << is evaluated only when the expectation fails, so error.get() is
// dereferenced only once an error was set.
ServiceRef keyringService() {
  ErrorSlot error;
  ServiceRef keyring(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  EXPECT_FALSE(error.set()) << error.get()->message;
  return keyring;
}

Owned<GHashTable, g_hash_table_unref> attributesOf(const char* service,
                                                   const std::string& account) {
  // The table is made without destroy functions, so it stores the four pointers as given:
  // account's characters are not copied, and the caller's string must outlive every use of the
  // returned table.
  Owned<GHashTable, g_hash_table_unref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  return attributes;
}

// Frees a search result: the list and one reference of each object in it.
void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }

// Reads every item with this service and account straight from the keyring. SECRET_SEARCH_ALL
// returns each match, not just the first, which lets tests count duplicates; UNLOCK and
// LOAD_SECRETS make each secret readable in the same call.
std::vector<Item> itemsOf(const char* service, const std::string& account) {
  ServiceRef keyring = keyringService();
  auto attributes = attributesOf(service, account);
  ErrorSlot error;
  Owned<GList, freeItems> items(secret_service_search_sync(
      keyring.get(), nullptr, attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, error.out()));
  EXPECT_FALSE(error.set()) << error.get()->message;
  std::vector<Item> found;
  for (GList* each = items.get(); each != nullptr; each = each->next) {
    SecretItem* item = SECRET_ITEM(each->data);
    Owned<gchar, g_free> label(secret_item_get_label(item));
    Owned<SecretValue, secret_value_unref> value(secret_item_get_secret(item));
    gsize length = 0;
    // An item with no loaded secret reads as empty: length stays 0, so the string built below is
    // empty whatever data points at.
    const gchar* data = value ? secret_value_get(value.get(), &length) : "";
    found.push_back(
        {label.get(), std::string(data, length), g_dbus_proxy_get_object_path(G_DBUS_PROXY(item))});
  }
  return found;
}

// The D-Bus object path of the collection behind the default alias; an item whose path starts with
// it plus "/" lies in that collection.
std::string defaultCollectionPath() {
  ServiceRef keyring = keyringService();
  ErrorSlot error;
  Owned<SecretCollection, g_object_unref> collection(secret_collection_for_alias_sync(
      keyring.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (!collection) {
    ADD_FAILURE() << "no default collection";
    return "";
  }
  return g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
}

// An item made by another program: no schema name of ours and a label of its own.
void storeForeignItem(const char* service, const std::string& account, const char* label,
                      const char* secret) {
  ServiceRef keyring = keyringService();
  auto attributes = attributesOf(service, account);
  // Length -1 makes the value run up to the secret's terminating NUL.
  Owned<SecretValue, secret_value_unref> value(secret_value_new(secret, -1, "text/plain"));
  ErrorSlot error;
  // A null schema stores the item with these two attributes alone, and its label is whatever the
  // caller passed.
  EXPECT_TRUE(secret_service_store_sync(keyring.get(), nullptr, attributes.get(),
                                        SECRET_COLLECTION_DEFAULT, label, value.get(), nullptr,
                                        error.out()));
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails unless the script set the world to "keyring"; the other worlds run the other fixtures.
    ASSERT_EQ(world(), "keyring") << "run through keyring_test.sh, never on a real keyring";
  }
  // A key of this test's own, so that tests do not see each other's items.
  static std::string key(std::string_view name) {
    // key("alice") in RoundTripsPasswordsAndTokensThroughOps gives
    // "RoundTripsPasswordsAndTokensThroughOps/alice", so two tests using one name still touch
    // different accounts.
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/" +
           std::string(name);
  }
};

TEST_F(Keyring, AnswersThatItIsThere) {
  // In this world a Secret Service answers, so Problem's sentence is empty.
  EXPECT_TRUE(Available());
  EXPECT_EQ(Problem(), "");
}

TEST_F(Keyring, RoundTripsPasswordsAndTokensThroughOps) {
  // The store is driven through KeyringOps and checked in the keyring itself: one item per
  // service, holding exactly what was set.
  Ops ops = KeyringOps();
  EXPECT_TRUE(ops.Available());
  EXPECT_EQ(ops.Problem(), "");
  std::string k = key("alice");

  base::Error stored = ops.Set(k, "password");
  ASSERT_FALSE(stored) << stored.Text();
  ASSERT_FALSE(ops.SetToken(k, "token"));
  EXPECT_EQ(ops.Get(k).value_or("?"), "password");
  EXPECT_EQ(ops.GetToken(k).value_or("?"), "token");
  EXPECT_TRUE(ops.Has(k));
  ASSERT_EQ(itemsOf(kPasswordService, k).size(), 1u);
  ASSERT_EQ(itemsOf(kTokenService, k).size(), 1u);
  EXPECT_EQ(itemsOf(kPasswordService, k)[0].secret, "password");
  EXPECT_EQ(itemsOf(kTokenService, k)[0].secret, "token");

  // Deleting the password leaves the token, since the two live under different service attributes.
  ASSERT_FALSE(ops.Delete(k));
  EXPECT_FALSE(ops.Has(k));
  EXPECT_TRUE(ops.Get(k).error().Is(kNoStoredPassword));
  EXPECT_EQ(ops.GetToken(k).value_or("?"), "token") << "the token outlives the password";
  ASSERT_FALSE(ops.DeleteToken(k));
  EXPECT_TRUE(ops.GetToken(k).error().Is(kNoStoredPassword));
  EXPECT_TRUE(itemsOf(kPasswordService, k).empty());
  EXPECT_TRUE(itemsOf(kTokenService, k).empty());
}

TEST_F(Keyring, MissingItemIsNoStoredPassword) {
  // A key never set is kNoStoredPassword for both kinds, Has is false, and both deletes succeed
  // with nothing to remove.
  std::string k = key("never");
  auto password = Get(k);
  ASSERT_FALSE(password);
  EXPECT_TRUE(password.error().Is(kNoStoredPassword));
  EXPECT_EQ(password.error().Text(), "no stored password");
  EXPECT_TRUE(GetToken(k).error().Is(kNoStoredPassword));
  EXPECT_FALSE(Has(k));
  EXPECT_FALSE(Delete(k)) << "deleting nothing is no error";
  EXPECT_FALSE(DeleteToken(k));
}

TEST_F(Keyring, StoresOneLabelledItemInDefaultCollection) {
  std::string k = key("alice");
  // Setting twice must replace, not add: one item remains, with the second secret, the store's
  // label and a path in the default collection.
  ASSERT_FALSE(Set(k, "first"));
  ASSERT_FALSE(Set(k, "second"));
  auto items = itemsOf(kPasswordService, k);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "second");
  EXPECT_EQ(items[0].label, "Nuvro Client");
  // rfind at position 0 is a starts-with test: 0 only when the path begins with the collection
  // path and a slash.
  EXPECT_EQ(items[0].path.rfind(defaultCollectionPath() + "/", 0), 0u) << items[0].path;
  EXPECT_EQ(Get(k).value_or("?"), "second");
}

TEST_F(Keyring, ChangingSecretKeepsAnotherProgramsItem) {
  std::string k = key("alice");
  // The foreign item matches the store's lookup by its attributes alone, so Get reads it though
  // another program made it.
  storeForeignItem(kPasswordService, k, "Renamed by the user", "old");
  ASSERT_EQ(Get(k).value_or("?"), "old");

  // Set must update that item in place: its label survives and no second item appears.
  ASSERT_FALSE(Set(k, "new"));
  auto items = itemsOf(kPasswordService, k);
  ASSERT_EQ(items.size(), 1u) << "a second item would leave the lookup a choice";
  EXPECT_EQ(items[0].label, "Renamed by the user");
  EXPECT_EQ(Get(k).value_or("?"), "new");
  ASSERT_FALSE(Delete(k));
  EXPECT_TRUE(itemsOf(kPasswordService, k).empty());
}

TEST_F(Keyring, KeepsAccountsApart) {
  std::string alice = key("alice"), bob = key("bob"), aliceUpper = key("Alice");
  ASSERT_FALSE(Set(alice, "a"));
  ASSERT_FALSE(Set(bob, "b"));
  EXPECT_EQ(Get(alice).value_or("?"), "a");
  EXPECT_EQ(Get(bob).value_or("?"), "b");
  // "Alice" differs from "alice" only in case and must not find the other's password.
  EXPECT_TRUE(Get(aliceUpper).error().Is(kNoStoredPassword)) << "keys match byte for byte";
  ASSERT_FALSE(Delete(alice));
  // Deleting alice leaves bob's item untouched.
  EXPECT_EQ(Get(bob).value_or("?"), "b");
}

TEST_F(Keyring, KeepsSecretBytes) {
  struct Case {
    std::string name;
    std::string stored;
    std::string read;
  } cases[] = {
      {"empty", "", ""},
      {"utf8", "p\xc3\xa4ss w\xc3\xb6rd \xe2\x9c\x93", "p\xc3\xa4ss w\xc3\xb6rd \xe2\x9c\x93"},
      {"not utf8", "\xff\xfe\x80 raw", "\xff\xfe\x80 raw"},
      {"nul", std::string("ab\0cd", 5), "ab"},
      {"long", std::string(4096, 'x'), std::string(4096, 'x')},
  };
  // Each case runs through the password and token paths under its own key. "nul" stores five bytes
  // but reads back "ab", because the store keeps a secret only up to its first NUL; "empty" shows
  // that an item with an empty secret still counts for Has.
  for (const auto& c : cases) {
    std::string k = key(c.name);
    ASSERT_FALSE(Set(k, c.stored)) << c.name;
    EXPECT_TRUE(Has(k)) << c.name;
    EXPECT_EQ(Get(k).value_or("?"), c.read) << c.name;
    ASSERT_FALSE(SetToken(k, c.stored)) << c.name;
    EXPECT_EQ(GetToken(k).value_or("?"), c.read) << c.name;
  }
}

TEST_F(Keyring, RefusesKeysTheBusCannotCarry) {
  // A 0xFF byte makes the account invalid UTF-8, which D-Bus strings cannot carry, so each keyed
  // call fails with the same reason and status after its operation word; Has turns that failure
  // into false.
  std::string k = key("\xff");
  const std::string why = ": the service or the account is not valid UTF-8 (g_convert_error 1)";
  EXPECT_EQ(Set(k, "pw").Text(), "keychain store failed" + why);
  EXPECT_EQ(Get(k).error().Text(), "keychain lookup failed" + why);
  EXPECT_FALSE(Has(k));
  EXPECT_EQ(Delete(k).Text(), "keychain delete failed" + why);
}

TEST_F(Keyring, TakesCallsFromManyThreads) {
  // Six threads, each owning one key, run five rounds: rounds 0, 2 and 4 set and read the
  // password, rounds 1 and 3 the token. No key is shared between threads, so what overlaps is only
  // the keyring calls themselves.
  std::vector<std::string> keys;
  keys.reserve(6);
  for (int i = 0; i < 6; ++i) keys.push_back(key("user" + std::to_string(i)));
  std::map<std::string, std::vector<std::string>> faults;
  std::mutex faultsMu;
  {
    std::vector<std::jthread> workers;
    workers.reserve(keys.size());
    for (const std::string& k : keys) {
      // faults is written only under faultsMu; keys and the other captured objects are only read
      // inside the workers.
      workers.emplace_back([&, k] {
        for (int round = 0; round < 5; ++round) {
          std::string secret = k + "#" + std::to_string(round);
          base::Error e = round % 2 == 0 ? Set(k, secret) : SetToken(k, secret);
          auto read = round % 2 == 0 ? Get(k) : GetToken(k);
          if (e || read.value_or("?") != secret) {
            std::lock_guard lock(faultsMu);
            // The text kept is the store error if Set failed, else the wrong value that was read,
            // else the lookup's error.
            faults[k].push_back(e ? e.Text() : read ? *read : read.error().Text());
          }
        }
      });
    }
  }
  // The jthreads joined when the block above ended, so faults is complete here and needs no lock;
  // only the first fault of each key is reported.
  for (const auto& [k, texts] : faults) ADD_FAILURE() << k << ": " << texts.front();
  for (const std::string& k : keys) {
    // Repeated sets across the rounds must have updated the one item, not added more.
    EXPECT_EQ(itemsOf(kPasswordService, k).size(), 1u);
    EXPECT_EQ(itemsOf(kTokenService, k).size(), 1u);
  }
}

// Leaves the default collection locked, so it runs last on its bus.
class LockedKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs only in the "locked-keyring" world, apart from the Keyring tests, because the
    // collection it locks stays locked.
    ASSERT_EQ(world(), "locked-keyring") << "run through keyring_test.sh, never on a real keyring";
  }
};

// An ASSERT here returns only from this helper, so the caller wraps it in ASSERT_NO_FATAL_FAILURE
// to end the test as well. g_list_free frees the one-element list but not the collection in it,
// which collection still owns. secret_service_lock_sync returns how many objects it locked, so 1
// means the collection is now locked.
void lockDefaultCollection() {
  ServiceRef keyring = keyringService();
  ErrorSlot error;
  Owned<SecretCollection, g_object_unref> collection(secret_collection_for_alias_sync(
      keyring.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  ASSERT_TRUE(collection);
  Owned<GList, g_list_free> objects(g_list_append(nullptr, collection.get()));
  ASSERT_EQ(secret_service_lock_sync(keyring.get(), objects.get(), nullptr, nullptr, error.out()),
            1);
}

TEST_F(LockedKeyring, IsAFailureNotAMissingItem) {
  // alice is stored before locking, so the lookup below meets an item it cannot read rather than a
  // missing one.
  ASSERT_FALSE(Set("alice", "pw"));
  ASSERT_NO_FATAL_FAILURE(lockDefaultCollection());

  auto password = Get("alice");
  ASSERT_FALSE(password);
  // A locked item is a lookup failure carrying the keyring's status, distinct from
  // kNoStoredPassword.
  EXPECT_EQ(password.error().Text(), "keychain lookup failed: the item is locked (secret-error 2)");
  EXPECT_FALSE(Has("alice"));
  // Storing fails for the existing key and for a new one alike; only the prefix is checked.
  EXPECT_THAT(Set("alice", "new").Text(), MatchesRegex("keychain store failed: .+"));
  EXPECT_THAT(Set("bob", "new").Text(), MatchesRegex("keychain store failed: .+"));
}

// The worlds without a keyring, and the sentence each must give.
const std::map<std::string, std::string> kProblems = {
    {"no-bus", "no D-Bus session bus is running, so the system keyring cannot be reached"},
    {"no-service",
     "no Secret Service keyring (such as GNOME Keyring or KeePassXC) is running on the D-Bus "
     "session bus"},
    {"broken-service", "the Secret Service keyring could not be started on the D-Bus session bus"},
};

class NoKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only these three worlds run NoKeyring; SaysWhatIsMissing reads world() again to pick the
    // expected sentence.
    ASSERT_TRUE(kProblems.contains(world()))
        << "run through keyring_test.sh, never on a real keyring";
  }
};

TEST_F(NoKeyring, SaysWhatIsMissing) {
  // Available is false and Problem gives the world's sentence, through the free functions and
  // through Ops alike.
  EXPECT_FALSE(Available());
  EXPECT_EQ(Problem(), kProblems.at(world()));
  Ops ops = KeyringOps();
  EXPECT_FALSE(ops.Available());
  EXPECT_EQ(ops.Problem(), kProblems.at(world()));
}

TEST_F(NoKeyring, KeyedOperationsFailWithTheirStatus) {
  // The status suffix describe appends, such as " (g-dbus-error-quark 2)": a lowercase domain with
  // hyphens or underscores and a code that may be negative.
  const std::string status = R"( \([a-z_-]+ -?[0-9]+\))";
  // All six calls run while the array is built, before any check.
  struct Case {
    base::Error error;
    std::string word;
  } cases[] = {
      {Set("alice", "pw"), "store"},    {SetToken("alice", "t"), "store"},
      {Get("alice").error(), "lookup"}, {GetToken("alice").error(), "lookup"},
      {Delete("alice"), "delete"},      {DeleteToken("alice"), "delete"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(c.error.Text(), MatchesRegex("keychain " + c.word + " failed: .+" + status));
    // No keyring is not the same as no item, so none of these failures may be kNoStoredPassword.
    EXPECT_FALSE(c.error.Is(kNoStoredPassword)) << c.error.Text();
  }
  EXPECT_FALSE(Has("alice"));
}

}  // namespace
}  // namespace secret
