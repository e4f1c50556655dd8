// The proxy credentials' store in the prefix's Credential Manager.
#include <gtest/gtest.h>

#include "platform/win32/CredentialManagerStore.h"

namespace tarnwell::test {
namespace {

bool Holds(const std::optional<ProxyCredentials>& found, const std::string& userName, const char* password) {
  return found && found->userName == userName && found->password == Secret(password);
}

TEST(CredentialManagerStore, KeepsOneEntryPerProxyHostAndPort) {
  CredentialManagerStore store;
  const ProxyServerKey gateway{"gateway.corp.example", 3128};
  const ProxyServerKey otherPort{"gateway.corp.example", 8080};
  const ProxyServerKey otherHost{"cache.corp.example", 3128};
  store.Forget(gateway);
  store.Forget(otherHost);
  EXPECT_FALSE(store.Find(gateway, true));

  store.Save(gateway, {"ada", Secret("first-password")});
  store.Save(otherHost, {"grace", Secret("other-password")});
  EXPECT_TRUE(Holds(store.Find(gateway, false), "ada", "first-password"));
  EXPECT_FALSE(store.Find(otherPort, true));

  // A password outside ASCII comes back as it went in.
  store.Save(gateway, {"CORP\\ada", Secret("p\xC3\xA4ss-w\xC3\xB6rd")});
  EXPECT_TRUE(Holds(store.Find(gateway, true), "CORP\\ada", "p\xC3\xA4ss-w\xC3\xB6rd"));
  EXPECT_TRUE(Holds(store.Find(otherHost, true), "grace", "other-password"));

  store.Forget(gateway);
  EXPECT_FALSE(store.Find(gateway, true));
  EXPECT_TRUE(store.Find(otherHost, true));
  store.Forget(gateway);  // nothing left to forget is no failure
  store.Forget(otherHost);
}

}  // namespace
}  // namespace tarnwell::test
