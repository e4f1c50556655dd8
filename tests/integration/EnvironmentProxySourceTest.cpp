#include <gtest/gtest.h>

#include <map>

#include "platform/http/EnvironmentProxySource.h"

namespace tarnwell {
namespace {

TEST(EnvironmentProxySource, ReadsHttpProxyVariablesIntoAccessKindAndList) {
  struct Case {
    std::map<std::string, std::string> env;
    std::uint32_t access;
    std::string list;
  };
  const Case cases[] = {
      {{}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{{"http_proxy", ""}}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{{"http_proxy", "  "}, {"HTTP_PROXY", ""}}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{{"http_proxy", "http://user:secret@gateway:3128/"}}, INTERNET_OPEN_TYPE_PROXY, "gateway:3128"},
      {{{"http_proxy", "gateway:3128"}}, INTERNET_OPEN_TYPE_PROXY, "gateway:3128"},
      {{{"http_proxy", "http://gateway"}}, INTERNET_OPEN_TYPE_PROXY, "gateway:80"},
      {{{"http_proxy", "gateway:"}}, INTERNET_OPEN_TYPE_PROXY, "gateway:80"},
      {{{"http_proxy", "HTTPS://gateway/"}}, INTERNET_OPEN_TYPE_PROXY, "gateway:443"},
      {{{"http_proxy", "http://10.1.2.3:8080?x#y"}}, INTERNET_OPEN_TYPE_PROXY, "10.1.2.3:8080"},
      {{{"http_proxy", "http://user@:3128"}}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{{"HTTP_PROXY", "http://upper:8080"}}, INTERNET_OPEN_TYPE_PROXY, "upper:8080"},
      {{{"http_proxy", "http://lower:1"}, {"HTTP_PROXY", "http://upper:2"}}, INTERNET_OPEN_TYPE_PROXY, "lower:1"},
      {{{"http_proxy", ""}, {"HTTP_PROXY", "http://upper:2"}}, INTERNET_OPEN_TYPE_PROXY, "upper:2"},
      {{{"https_proxy", "http://secure:1"}, {"ALL_PROXY", "http://all:2"}}, INTERNET_OPEN_TYPE_DIRECT, ""},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.env) trace += name + "=" + value + " ";
    SCOPED_TRACE(trace);
    const EnvironmentProxySource source([&](const std::string& name) -> std::optional<std::string> {
      const auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    });
    InternetProxyInfo info{INTERNET_OPEN_TYPE_PROXY, "stale"};
    EXPECT_TRUE(source.Query(info));
    EXPECT_EQ(info.dwAccessType, c.access);
    EXPECT_EQ(info.lpszProxy, c.list);
  }
}

}  // namespace
}  // namespace tarnwell
