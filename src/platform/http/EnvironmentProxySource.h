#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ProxySource.h"

namespace tarnwell {

// The system proxy of a Linux desktop: the http_proxy variable, or
// HTTP_PROXY when that is unset or empty. "http://user:secret@gateway:3128/"
// gives a fixed proxy with the list text "gateway:3128"; scheme, credentials
// and path are dropped, and a missing port is the scheme's default (443 for
// https, 80 otherwise). Unset or empty means a direct connection.
class EnvironmentProxySource : public ProxySource {
 public:
  // Returns a variable's value, or nothing when it is unset.
  using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

  // Reads the process environment.
  EnvironmentProxySource();
  explicit EnvironmentProxySource(Lookup lookup);

  bool Query(InternetProxyInfo& info) const override;

 private:
  Lookup lookup_;
};

}  // namespace tarnwell
