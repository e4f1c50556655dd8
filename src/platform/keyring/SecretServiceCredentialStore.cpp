#include "platform/keyring/SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnwell {

namespace {

constexpr const char* kHostAttribute = "proxy-host";
constexpr const char* kPortAttribute = "proxy-port";
constexpr const char* kUserAttribute = "user";

const SecretSchema* ProxySchema() {
  static const SecretSchema schema = {"example.dolvin.TarnwellUpdater.ProxyCredentials",
                                      SECRET_SCHEMA_NONE,
                                      {{kHostAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {kPortAttribute, SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                       {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

struct HashTableDeleter {
  void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ErrorDeleter {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct ItemListDeleter {
  void operator()(GList* items) const noexcept { g_list_free_full(items, g_object_unref); }
};
struct ValueDeleter {
  void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The item's attributes: the proxy's, and the user's when given.
Attributes AttributesFor(const ProxyServerKey& proxy, const std::string* userName = nullptr) {
  Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attributes.get(), g_strdup(kHostAttribute), g_strdup(proxy.host.c_str()));
  g_hash_table_insert(attributes.get(), g_strdup(kPortAttribute), g_strdup(std::to_string(proxy.port).c_str()));
  if (userName) g_hash_table_insert(attributes.get(), g_strdup(kUserAttribute), g_strdup(userName->c_str()));
  return attributes;
}

// Throws the store's failure, if any, with its reason.
void Check(GError* raw) {
  const std::unique_ptr<GError, ErrorDeleter> error(raw);
  if (error) throw ECredentialStoreError(std::string("the desktop's secret store: ") + error->message);
}

using ItemList = std::unique_ptr<GList, ItemListDeleter>;

ItemList Search(const ProxyServerKey& proxy, SecretSearchFlags flags) {
  GError* error = nullptr;
  ItemList items(secret_password_searchv_sync(ProxySchema(), AttributesFor(proxy).get(), flags, nullptr, &error));
  Check(error);
  return items;
}

std::string UserOf(SecretRetrievable* item) {
  const Attributes attributes(secret_retrievable_get_attributes(item));
  const auto* user = static_cast<const char*>(g_hash_table_lookup(attributes.get(), kUserAttribute));
  return user != nullptr ? user : "";
}

}  // namespace

std::optional<ProxyCredentials> SecretServiceCredentialStore::Find(const ProxyServerKey& proxy, bool mayUnlock) {
  const int flags = SECRET_SEARCH_ALL | (mayUnlock ? SECRET_SEARCH_UNLOCK : 0);
  const ItemList items = Search(proxy, static_cast<SecretSearchFlags>(flags));
  // Two items only when a save was cut short: the newer one is the answer.
  SecretRetrievable* newest = nullptr;
  for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretRetrievable*>(entry->data);
    if (!newest || secret_retrievable_get_modified(item) > secret_retrievable_get_modified(newest)) newest = item;
  }
  if (!newest) return std::nullopt;
  GError* error = nullptr;
  const std::unique_ptr<SecretValue, ValueDeleter> value(
      secret_retrievable_retrieve_secret_sync(newest, nullptr, &error));
  Check(error);
  // A locked item that was not to be unlocked gives no secret.
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  ProxyCredentials credentials;
  credentials.userName = UserOf(newest);
  credentials.password = Secret(std::string(bytes, length));
  return credentials;
}

void SecretServiceCredentialStore::Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) {
  const std::string label = "Tarnwell Updater: proxy server " + proxy.Text();
  GError* error = nullptr;
  // The same attributes replace the item in place. A kill before the others
  // are cleared leaves an older item for another user, which Find, taking
  // the newest, passes over.
  secret_password_storev_sync(ProxySchema(), AttributesFor(proxy, &credentials.userName).get(),
                              SECRET_COLLECTION_DEFAULT, label.c_str(), credentials.password.Reveal(), nullptr, &error);
  Check(error);
  const ItemList items = Search(proxy, SECRET_SEARCH_ALL);
  std::vector<std::string> others;
  for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
    const std::string user = UserOf(static_cast<SecretRetrievable*>(entry->data));
    if (user != credentials.userName) others.push_back(user);
  }
  for (const std::string& user : others) {
    secret_password_clearv_sync(ProxySchema(), AttributesFor(proxy, &user).get(), nullptr, &error);
    Check(error);
  }
}

void SecretServiceCredentialStore::Forget(const ProxyServerKey& proxy) {
  GError* error = nullptr;
  secret_password_clearv_sync(ProxySchema(), AttributesFor(proxy).get(), nullptr, &error);
  Check(error);
}

}  // namespace tarnwell
