/*
 * Asks libproxy for the proxies of one stored URL and copies the C strings into a vector for
 * ProxyInfoFromLibproxy to read. The factory lives as long as the object, an answer only for one
 * Query.
 */
#include "platform/proxy/LibproxyProxySource.h"

#include <proxy.h>

#include <utility>
#include <vector>

#include "platform/proxy/LibproxyAnswer.h"

namespace tarnwell {
namespace {

struct ProxiesDeleter {
  void operator()(char** proxies) const noexcept { px_proxy_factory_free_proxies(proxies); }
};

}  // namespace

void LibproxyProxySource::FactoryDeleter::operator()(pxProxyFactory_* factory) const noexcept {
  px_proxy_factory_free(factory);
}

LibproxyProxySource::LibproxyProxySource(std::string url) : url_(std::move(url)), factory_(px_proxy_factory_new()) {}

LibproxyProxySource::~LibproxyProxySource() = default;

bool LibproxyProxySource::Query(InternetProxyInfo& info) const {
  if (!factory_) return false;
  // The pointer owns the whole null-terminated array; info stays untouched when there is none.
  const std::unique_ptr<char*, ProxiesDeleter> proxies(px_proxy_factory_get_proxies(factory_.get(), url_.c_str()));
  if (!proxies) return false;
  std::vector<std::string> answer;
  for (char** entry = proxies.get(); *entry != nullptr; ++entry) answer.emplace_back(*entry);
  info = ProxyInfoFromLibproxy(answer);
  return true;
}

}  // namespace tarnwell
