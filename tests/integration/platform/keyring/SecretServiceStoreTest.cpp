// The proxy credentials' store on a real Secret Service: gnome-keyring in a
// D-Bus session of the test's own (with-private-keyring.sh), and no service
// at all.
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <ctime>
#include <string>

#include "platform/keyring/SecretServiceCredentialStore.h"

namespace tarnwell::test {
namespace {

ProxyCredentials Account(const std::string& userName, const char* password) { return {userName, Secret(password)}; }

bool Holds(const std::optional<ProxyCredentials>& found, const std::string& userName, const char* password) {
  return found && found->userName == userName && found->password == Secret(password);
}

TEST(SecretServiceStore, KeepsOneEntryPerProxyHostAndPort) {
  SecretServiceCredentialStore store;
  const ProxyServerKey gateway{"gateway.corp.example", 3128};
  const ProxyServerKey otherPort{"gateway.corp.example", 8080};
  const ProxyServerKey otherHost{"cache.corp.example", 3128};
  EXPECT_FALSE(store.Find(gateway, true));

  store.Save(gateway, Account("ada", TARNWELL_TEST_PROXY_WRONG_PASSWORD));
  store.Save(otherHost, Account("grace", TARNWELL_TEST_PROXY_WRONG_PASSWORD));
  EXPECT_TRUE(Holds(store.Find(gateway, false), "ada", TARNWELL_TEST_PROXY_WRONG_PASSWORD));
  EXPECT_FALSE(store.Find(otherPort, true));

  // Another user for the same proxy replaces the first; the other proxy keeps its own.
  store.Save(gateway, Account(TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD));
  EXPECT_TRUE(Holds(store.Find(gateway, true), TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD));
  EXPECT_TRUE(Holds(store.Find(otherHost, true), "grace", TARNWELL_TEST_PROXY_WRONG_PASSWORD));

  store.Forget(gateway);
  EXPECT_FALSE(store.Find(gateway, true));
  EXPECT_TRUE(store.Find(otherHost, true));
  store.Forget(gateway);  // nothing left to forget is no failure
}

// The items' form, as users' keyrings keep them from one version to the next.
const SecretSchema kStoredForm = {"example.dolvin.TarnwellUpdater.ProxyCredentials",
                                  SECRET_SCHEMA_NONE,
                                  {{"proxy-host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {"proxy-port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                   {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                  0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void StoreDirectly(const char* user, const char* password) {
  GError* error = nullptr;
  secret_password_store_sync(&kStoredForm, SECRET_COLLECTION_DEFAULT, "left by a save cut short", password, nullptr,
                             &error, "proxy-host", "gateway.corp.example", "proxy-port", 3128, "user", user, nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
}

int ItemsForTheGateway() {
  GError* error = nullptr;
  GList* items = secret_password_search_sync(&kStoredForm, SECRET_SEARCH_ALL, nullptr, &error, "proxy-host",
                                             "gateway.corp.example", "proxy-port", 3128, nullptr);
  EXPECT_EQ(error, nullptr);
  const int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

// A save stores the new user's item, then clears the others: killed between
// the two, it leaves two items, and the newer one is the answer.
TEST(SecretServiceStore, ASaveCutShortLeavesTheNewerEntryInForce) {
  SecretServiceCredentialStore store;
  const ProxyServerKey gateway{"gateway.corp.example", 3128};
  StoreDirectly("ada", TARNWELL_TEST_PROXY_WRONG_PASSWORD);
  // The store keeps whole seconds: the next item must be later than this one.
  const std::time_t stored = std::time(nullptr);
  while (std::time(nullptr) == stored) g_usleep(20000);
  StoreDirectly(TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD);
  ASSERT_EQ(ItemsForTheGateway(), 2);
  EXPECT_TRUE(Holds(store.Find(gateway, true), TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD));

  store.Save(gateway, Account(TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD));
  EXPECT_EQ(ItemsForTheGateway(), 1);
  EXPECT_TRUE(Holds(store.Find(gateway, true), TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD));
  store.Forget(gateway);
  EXPECT_EQ(ItemsForTheGateway(), 0);
}

TEST(SecretServiceStore, WithoutAServiceEveryCallFailsWithTheReason) {
  SecretServiceCredentialStore store;
  const ProxyServerKey gateway{"gateway.corp.example", 3128};
  const auto fails = [](const auto& call) {
    try {
      call();
    } catch (const ECredentialStoreError& e) {
      return e.Message().rfind("the desktop's secret store: ", 0) == 0 && e.Message().size() > 28;
    }
    return false;
  };
  EXPECT_TRUE(fails([&] { store.Find(gateway, true); }));
  EXPECT_TRUE(fails([&] { store.Save(gateway, Account("ada", TARNWELL_TEST_PROXY_PASSWORD)); }));
  EXPECT_TRUE(fails([&] { store.Forget(gateway); }));
}

}  // namespace
}  // namespace tarnwell::test
