#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "utils/Exception.h"
#include "utils/Secret.h"

namespace tarnwell {

// The proxy server that credentials belong to: what they are asked for,
// remembered under and looked up by.
struct ProxyServerKey {
  std::string host;
  std::int32_t port = 0;

  bool operator==(const ProxyServerKey&) const = default;
  // "host:port", as the user knows the setting.
  std::string Text() const { return host + ":" + std::to_string(port); }
};

struct ProxyCredentials {
  std::string userName;
  Secret password;
};

// What the user is asked, and what was answered.
struct ProxyCredentialsRequest {
  ProxyServerKey proxy;
  std::string userName;      // filled in beforehand; may be empty
  bool remember = false;     // the Remember box's state when the question opens
  bool lastRefused = false;  // the proxy refused what was sent last
};
struct ProxyCredentialsAnswer {
  ProxyCredentials credentials;
  bool remember = false;
};

// The question's texts, the same on every front-end.
inline constexpr const char* kProxySignInTitle = "Tarnwell Updater";
inline constexpr const char* kProxySignInInstruction = "Proxy server sign-in";
// Which proxy asks, and whether it refused what was sent last.
std::string ProxySignInText(const ProxyCredentialsRequest& request);
// Accepted credentials that the store would not take, and why.
std::string ProxyNotRememberedText(const ProxyServerKey& proxy, const std::string& reason);

// Asks the user for a proxy's user name and password. GUI thread only.
class ProxyCredentialPrompt {
 public:
  virtual ~ProxyCredentialPrompt() = default;
  // Modal; none when the user cancels or nobody can answer.
  virtual std::optional<ProxyCredentialsAnswer> Ask(const ProxyCredentialsRequest& request) = 0;
  // Tells the user that accepted credentials could not be remembered, and why.
  virtual void TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) = 0;
};

// The secret store could not be used: not reachable, locked, refused.
TARNWELL_EXCEPTION(ECredentialStoreError, Exception);

// Remembered proxy credentials, in the desktop's secret store, one entry per
// proxy host and port. Each call throws ECredentialStoreError when the store
// cannot be used.
class ProxyCredentialStore {
 public:
  virtual ~ProxyCredentialStore() = default;
  // mayUnlock: the store may ask the desktop to unlock it, which can show a
  // window of the desktop's own; a silent run never lets it.
  virtual std::optional<ProxyCredentials> Find(const ProxyServerKey& proxy, bool mayUnlock) = 0;
  // Replaces whatever was remembered for proxy.
  virtual void Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) = 0;
  virtual void Forget(const ProxyServerKey& proxy) = 0;
};

}  // namespace tarnwell
