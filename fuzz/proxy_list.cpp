// The desktop's proxy setting in both forms: libproxy's answer (one proxy
// URL a line) and the proxy list text WinINet gives, which the libproxy
// answer is turned into before the workflow reduces it to host and port.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "dmApplication/ProxyList.h"
#include "platform/proxy/LibproxyAnswer.h"

using tarnwell::fuzz::Require;

namespace {

void CheckReduced(const std::string& list) {
  const tarnwell::ProxyAddress address = tarnwell::ReduceProxyList(list);
  Require(address.host.find(':') == std::string::npos, "the host holds no port");
  Require(list.find(address.host) != std::string::npos, "the host comes from the list");
  if (list.find("http=") != std::string::npos) Require(address.host.find(';') == std::string::npos, "one entry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarnwell::fuzz::Bytes(data, size);
  CheckReduced(std::string(text));

  std::vector<std::string> answer;
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    answer.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  const tarnwell::InternetProxyInfo info = tarnwell::ProxyInfoFromLibproxy(answer);
  if (info.dwAccessType != tarnwell::INTERNET_OPEN_TYPE_PROXY) {
    Require(info.lpszProxy.empty(), "a direct connection names no proxy");
    return 0;
  }
  const std::string& list = info.lpszProxy;
  Require(list.find('@') == std::string::npos, "credentials never reach the proxy list");
  Require(list.find_first_of("/?#") == std::string::npos, "no path, query or fragment");
  Require(!list.empty() && list.front() != ':' && list.find(':') != std::string::npos, "host:port");
  CheckReduced(list);
  return 0;
}
