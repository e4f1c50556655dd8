#pragma once

#include <string>

#include "platform/ProxySource.h"

namespace tarnwell {

// The system's Internet settings: an automatic configuration (a script, or
// detection) evaluated for one URL, when the user's settings name one that
// answers (WinHttpAutoProxy); otherwise WinINet's InternetQueryOptionA with
// INTERNET_OPTION_PROXY, the global setting, not that of an open session.
class WinInetProxySource : public ProxySource {
 public:
  // url: the address whose proxy an automatic configuration is asked for
  // (the update service's).
  explicit WinInetProxySource(std::string url) : url_(std::move(url)) {}

  bool Query(InternetProxyInfo& info) const override;

 private:
  std::string url_;
};

}  // namespace tarnwell
