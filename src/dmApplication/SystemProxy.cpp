// The system's Internet proxy setting, reduced to one HTTP host and port.

#include <cstdint>
#include <exception>
#include <utility>

#include "dmApplication/ProxyList.h"
#include "dmApplication/TApplicationData.h"

namespace tarnwell {

void TApplicationData::GetSystemProxy(bool& found, std::string& host, std::int32_t& port) const {
  found = false;
  host.clear();
  port = 0;

  InternetProxyInfo info;
  bool queried = false;
  try {
    queried = seams_.Proxy.Query(info);
  } catch (const std::exception&) {
    // An unreadable setting counts as no proxy.
  }
  if (queried && info.dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    found = true;
    host = info.lpszProxy;
  }
  if (!found || host.empty()) return;

  ProxyAddress address = ReduceProxyList(host);
  host = std::move(address.host);
  port = address.port;
}

void TApplicationData::ApplySystemProxy(HttpClient& client) const {
  bool found = false;
  std::string host;
  std::int32_t port = 0;
  GetSystemProxy(found, host, port);
  if (found && !host.empty()) {
    client.ProxyParams.ProxyServer = host;
    client.ProxyParams.ProxyPort = port;
    FProxySignIn.Apply(client);
  }
}

}  // namespace tarnwell
