#pragma once

#include <memory>
#include <string>

#include "platform/ProxySource.h"

struct pxProxyFactory_;

namespace tarnwell {

// The system proxy of a Linux desktop, as libproxy finds it for one URL: the
// GNOME or KDE setting, a PAC script or WPAD (each where libproxy's plugin for
// it is installed), or the http_proxy environment variable. Each query asks
// anew; the answer is read by ProxyInfoFromLibproxy.
class LibproxyProxySource : public ProxySource {
 public:
  // url: the address whose proxy is asked for (the update service's).
  explicit LibproxyProxySource(std::string url);
  ~LibproxyProxySource() override;
  LibproxyProxySource(const LibproxyProxySource&) = delete;
  LibproxyProxySource& operator=(const LibproxyProxySource&) = delete;

  // False when libproxy could not be set up or gave no answer.
  bool Query(InternetProxyInfo& info) const override;

 private:
  struct FactoryDeleter {
    void operator()(pxProxyFactory_* factory) const noexcept;
  };

  std::string url_;
  std::unique_ptr<pxProxyFactory_, FactoryDeleter> factory_;
};

}  // namespace tarnwell
