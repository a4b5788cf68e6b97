#include "secret/keyring.h"

#include <libsecret/secret.h>

#include <mutex>

#include "secret/glib_call.h"
#include "secret/secret.h"

namespace secret {
namespace {

// Attributes alone find an item, whatever schema name it was made with.
const SecretSchema kSchema = {
    "it.tesvan.nuvro.client",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

const char* const kNoBus =
    "no D-Bus session bus is running, so the system keyring cannot be reached";
const char* const kNoService =
    "no Secret Service keyring (such as GNOME Keyring or KeePassXC) is running on the D-Bus "
    "session bus";
const char* const kNotStarted =
    "the Secret Service keyring could not be started on the D-Bus session bus";
const char* const kNoAnswer = "the Secret Service keyring on the D-Bus session bus does not answer";

// libsecret does not promise to be safe from several threads at once.
std::mutex libsecretMu;

void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }
using Items = Owned<GList, freeItems>;
using Keyring = Owned<SecretService, g_object_unref>;

// kOk when the slot is empty, otherwise kFailed with the error's particulars.
KeyringStatus statusOf(const ErrorSlot& error) {
  const GError* e = error.get();
  if (e == nullptr) return {};
  return {KeyringStatus::kFailed, g_quark_to_string(e->domain), e->code,
          e->message != nullptr ? e->message : ""};
}

// The attributes that find the item, or none when either string is not UTF-8, which the
// bus cannot carry.
Owned<GHashTable, g_hash_table_unref> itemAttributes(const std::string& service,
                                                     const std::string& account, ErrorSlot& error) {
  for (const std::string* s : {&service, &account}) {
    if (!g_utf8_validate(s->c_str(), -1, nullptr)) {
      g_set_error(error.out(), G_CONVERT_ERROR, G_CONVERT_ERROR_ILLEGAL_SEQUENCE,
                  "the service or the account is not valid UTF-8");
      return nullptr;
    }
  }
  Owned<GHashTable, g_hash_table_unref> attributes(
      g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account.c_str()));
  return attributes;
}

Keyring connect(Call& call, ErrorSlot& error) {
  auto result = call.Run([](GAsyncReadyCallback done, gpointer data) {
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, done, data);
  });
  return Keyring(secret_service_get_finish(result.get(), error.out()));
}

// The matching items, unlocked where the keyring lets us.
Items search(Call& call, SecretService* keyring, GHashTable* attributes, int flags,
             ErrorSlot& error) {
  auto result = call.Run([&](GAsyncReadyCallback done, gpointer data) {
    secret_service_search(keyring, &kSchema, attributes,
                          static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | flags), nullptr,
                          done, data);
  });
  return Items(secret_service_search_finish(keyring, result.get(), error.out()));
}

// What every keyed operation begins with, under the lock: the item's attributes and a
// connection to the keyring. When either cannot be had, keyring is empty and error says why.
struct Session {
  Session(const std::string& service, const std::string& account)
      : attributes(itemAttributes(service, account, error)) {
    if (attributes) keyring = connect(call, error);
  }
  std::lock_guard<std::mutex> lock{libsecretMu};
  Call call;
  ErrorSlot error;
  Owned<GHashTable, g_hash_table_unref> attributes;
  Keyring keyring;
};

bool isSpawnFailure(const GError* error) {
  Owned<gchar, g_free> name(g_dbus_error_get_remote_error(error));
  return name != nullptr && g_str_has_prefix(name.get(), "org.freedesktop.DBus.Error.Spawn.");
}

}  // namespace

KeyringStatus nuvro_kc_set(const std::string& service, const std::string& account,
                           std::string_view secret) {
  Session session(service, account);
  if (!session.keyring) return statusOf(session.error);
  auto& [lock, call, error, attributes, keyring] = session;
  // Replacing the secret of the items there are, rather than making the item again, keeps
  // one item per service and account and leaves the rest of the item as its owner set it.
  Items items = search(call, keyring.get(), attributes.get(), SECRET_SEARCH_ALL, error);
  if (error.set()) return statusOf(error);
  Owned<SecretValue, secret_value_unref> value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  if (!items) {
    auto result = call.Run([&](GAsyncReadyCallback done, gpointer data) {
      secret_service_store(keyring.get(), &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                           kLabel, value.get(), nullptr, done, data);
    });
    secret_service_store_finish(keyring.get(), result.get(), error.out());
  }
  for (GList* each = items.get(); each != nullptr && !error.set(); each = each->next) {
    SecretItem* item = SECRET_ITEM(each->data);
    auto result = call.Run([&](GAsyncReadyCallback done, gpointer data) {
      secret_item_set_secret(item, value.get(), nullptr, done, data);
    });
    secret_item_set_secret_finish(item, result.get(), error.out());
  }
  return statusOf(error);
}

KeyringStatus nuvro_kc_get(const std::string& service, const std::string& account,
                           std::string& secret) {
  Session session(service, account);
  if (!session.keyring) return statusOf(session.error);
  auto& [lock, call, error, attributes, keyring] = session;
  Items items = search(call, keyring.get(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS, error);
  if (error.set()) return statusOf(error);
  if (!items) return {KeyringStatus::kNotFound};
  Owned<SecretValue, secret_value_unref> value(secret_item_get_secret(SECRET_ITEM(items->data)));
  if (!value) {
    g_set_error(error.out(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "the item is locked");
    return statusOf(error);
  }
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  secret.assign(data, length);
  return {};
}

KeyringStatus nuvro_kc_delete(const std::string& service, const std::string& account) {
  Session session(service, account);
  if (!session.keyring) return statusOf(session.error);
  auto& [lock, call, error, attributes, keyring] = session;
  auto result = call.Run([&](GAsyncReadyCallback done, gpointer data) {
    secret_service_clear(keyring.get(), &kSchema, attributes.get(), nullptr, done, data);
  });
  bool removed = secret_service_clear_finish(keyring.get(), result.get(), error.out());
  if (error.set()) return statusOf(error);
  return removed ? KeyringStatus{} : KeyringStatus{KeyringStatus::kNotFound};
}

std::string keyringProblem() {
  ErrorSlot error;
  Owned<GDBusConnection, g_object_unref> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return kNoBus;
  // A call to the service's own interface, which also starts the service when the bus knows
  // how; a mere name owner could be anything.
  Owned<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
  if (reply) return "";
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return kNoService;
  }
  if (isSpawnFailure(error.get())) return kNotStarted;
  return kNoAnswer;
}

base::Error describe(std::string_view operation, const KeyringStatus& status) {
  std::string text = "keychain ";
  text += operation;
  text += " failed";
  if (!status.message.empty()) {
    text += ": ";
    text += status.message;
  }
  text += " (" + status.domain + " " + std::to_string(status.code) + ")";
  return base::Error(std::move(text));
}

}  // namespace secret
