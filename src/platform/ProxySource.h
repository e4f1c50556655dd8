#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

inline constexpr std::uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PROXY = 3;

// The system's Internet proxy setting: an access kind and a proxy list text.
struct InternetProxyInfo {
  std::uint32_t dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
  std::string lpszProxy;
};

class ProxySource {
 public:
  virtual ~ProxySource() = default;
  // False when the setting cannot be read; info is then unspecified.
  virtual bool Query(InternetProxyInfo& info) const = 0;
};

}  // namespace tarnwell
