#pragma once

#include "platform/ProxyCredentials.h"

namespace tarnwell {

// Proxy credentials in the user's Credential Manager (CredReadW, CredWriteW,
// CredDeleteW): one generic credential per proxy host and port, named
// "Tarnwell Updater/proxy/<host>:<port>", kept for this user on this machine.
// Nothing is written anywhere else. The store never needs unlocking.
class CredentialManagerStore final : public ProxyCredentialStore {
 public:
  std::optional<ProxyCredentials> Find(const ProxyServerKey& proxy, bool mayUnlock) override;
  void Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) override;
  void Forget(const ProxyServerKey& proxy) override;
};

}  // namespace tarnwell
