#pragma once

#include "platform/ProxyCredentials.h"

namespace tarnwell {

// The proxy's question as a modal Qt dialog (ProxySignInDialog), and the
// notice that credentials could not be remembered as a warning box. Needs a
// QApplication on the calling thread.
class QtProxyCredentialPrompt final : public ProxyCredentialPrompt {
 public:
  std::optional<ProxyCredentialsAnswer> Ask(const ProxyCredentialsRequest& request) override;
  void TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) override;
};

}  // namespace tarnwell
