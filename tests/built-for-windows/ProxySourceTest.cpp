// The proxy source against the Internet settings that reg.exe set, read
// through WinINet, and the host and port the unchanged parse makes of them.
#include <gtest/gtest.h>

#include "RegAdd.h"
#include "WorkflowDoubles.h"
#include "platform/win32/WinHttpAutoProxy.h"
#include "platform/win32/WinInetProxySource.h"

namespace tarnwell::test {
namespace {

constexpr const char* kSettings = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings)";

// Writes both values each time, so that no case inherits one from the case before; "/f" overwrites
// without asking.
void SetProxy(bool enabled, const std::string& list) {
  Reg({"add", kSettings, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", enabled ? "1" : "0", "/f"});
  Reg({"add", kSettings, "/v", "ProxyServer", "/t", "REG_SZ", "/d", list, "/f"});
}

// No automatic configuration, whatever an earlier test of the prefix left:
// the connection settings' flags say "direct" alone.
void SetNoAutomaticConfiguration() {
  Reg({"add", std::string(kSettings) + "\\Connections", "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
       "460000000000000001000000000000000000000000000000", "/f"});
}

TEST(WinInetProxySource, GivesTheSettingInForceAtEachQuery) {
  SetNoAutomaticConfiguration();
  struct Case {
    bool enabled;
    const char* list;
    std::uint32_t accessType;
    const char* host;
    std::int32_t port;
  };
  const Case cases[] = {
      {false, "gateway:8080", INTERNET_OPEN_TYPE_DIRECT, "", 0},
      {true, "gateway:8080", INTERNET_OPEN_TYPE_PROXY, "gateway", 8080},
      {true, "ftp=files:21;http=10.1.2.3:3128", INTERNET_OPEN_TYPE_PROXY, "10.1.2.3", 3128},
      {true, "https=secure:8443;http=gateway:80", INTERNET_OPEN_TYPE_PROXY, "gateway", 80},
      {false, "", INTERNET_OPEN_TYPE_DIRECT, "", 0},
  };
  WorkflowRig rig;
  const WinInetProxySource source("http://127.0.0.1/downloads/getfile.aspx?md5=");
  auto app = std::make_unique<TApplicationData>(
      TApplicationSeams{rig.dialogs, rig.http, rig.shell, source, rig.registry, rig.clock, rig.pump, rig.proxyPrompt,
                        rig.proxyStore, rig.serviceUrl, "http://127.0.0.1/fw_downloads.aspx", std::nullopt});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enabled ? "enabled " : "disabled ") + c.list);
    SetProxy(c.enabled, c.list);
    InternetProxyInfo info;
    ASSERT_TRUE(source.Query(info));
    EXPECT_EQ(info.dwAccessType, c.accessType);

    bool found = false;
    std::string host;
    std::int32_t port = -1;
    app->GetSystemProxy(found, host, port);
    EXPECT_EQ(found, c.enabled);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// A script's answer may name several proxies to try in turn; the parse takes one.
TEST(WinHttpAutoProxy, TakesTheFirstProxyOfTheScriptsList) {
  const std::pair<const char*, const char*> cases[] = {
      {"gateway:8080", "gateway:8080"},
      {"gateway:8080;backup:3128", "gateway:8080"},
      {"  gateway:8080 backup:3128", "gateway:8080"},
      {";gateway:8080", "gateway:8080"},
      {"", ""},
  };
  for (const auto& [list, first] : cases) EXPECT_EQ(FirstProxyOfList(list), first) << list;
}

}  // namespace
}  // namespace tarnwell::test
