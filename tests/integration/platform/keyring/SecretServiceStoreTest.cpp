// The proxy credentials' store on a real Secret Service: gnome-keyring in a
// D-Bus session of the test's own (with-private-keyring.sh), and no service
// at all.
#include <gtest/gtest.h>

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
