#pragma once

#include "platform/ProxySource.h"

namespace tarnwell {

// The system's Internet settings through WinINet's InternetQueryOptionA with
// INTERNET_OPTION_PROXY: the global setting, not that of an open session.
class WinInetProxySource : public ProxySource {
 public:
  bool Query(InternetProxyInfo& info) const override;
};

}  // namespace tarnwell
