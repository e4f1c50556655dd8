#pragma once

#include "platform/ProxyCredentials.h"

namespace tarnwell {

// Proxy credentials in the desktop's secret store through the Secret Service
// (libsecret), on the session bus: one item per proxy host and port, in the
// default collection (the login keyring), the user name as an attribute and
// the password as the secret. Nothing is written anywhere else.
class SecretServiceCredentialStore final : public ProxyCredentialStore {
 public:
  std::optional<ProxyCredentials> Find(const ProxyServerKey& proxy, bool mayUnlock) override;
  void Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) override;
  void Forget(const ProxyServerKey& proxy) override;
};

}  // namespace tarnwell
