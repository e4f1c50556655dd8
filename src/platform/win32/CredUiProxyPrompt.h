#pragma once

#include "platform/ProxyCredentials.h"

namespace tarnwell {

// The system's own credential prompt gave no answer it could be asked again for.
TARNWELL_EXCEPTION(ECredentialPromptError, Exception);

// The proxy's question as Windows' own credential prompt
// (CredUIPromptForWindowsCredentialsW, generic credentials, with its
// Remember check box), owned by the active window so that it stays above the
// download dialog. Where the system has only the older prompt (Wine), that one
// (CredUIPromptForCredentialsW) serves. The system stores nothing itself:
// remembering is the credential store's. Throws ECredentialPromptError when
// the prompt fails for any reason but the user's cancel.
class CredUiProxyPrompt final : public ProxyCredentialPrompt {
 public:
  std::optional<ProxyCredentialsAnswer> Ask(const ProxyCredentialsRequest& request) override;
  void TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) override;
};

}  // namespace tarnwell
