#pragma once

#include "platform/ProxyCredentials.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

// The proxy's question as lines on a terminal session, which must outlive it:
// the user name (Enter keeps the one shown), the password unechoed, and
// whether to remember them. Ctrl+C, the end of input, or nobody to answer
// cancel it.
class TerminalProxyCredentialPrompt final : public ProxyCredentialPrompt {
 public:
  explicit TerminalProxyCredentialPrompt(TerminalSession& terminal) : terminal_(terminal) {}

  std::optional<ProxyCredentialsAnswer> Ask(const ProxyCredentialsRequest& request) override;
  void TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) override;

 private:
  TerminalSession& terminal_;
};

}  // namespace tarnwell
