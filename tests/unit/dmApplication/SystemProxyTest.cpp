/*
 * Checks how the workflow reduces the system's proxy setting to one host and port, and which HTTP
 * clients receive that pair. Each test scripts a setting on a WorkflowRig, makes the workflow and
 * reads back GetSystemProxy's outputs or a client's ProxyParams. The setting has to be scripted
 * before Make, because creation already applies it to Downloader; a change made afterwards reaches
 * query clients but not Downloader.
 */
#include <gtest/gtest.h>

#include "WorkflowDoubles.h"

namespace tarnwell::test {
namespace {

struct ProxyRow {
  const char* list;
  const char* host;
  std::int32_t port;
};

// Every row is read with access type 3, a fixed proxy; a host is applied even
// when its port is 0.
const ProxyRow kProxyRows[] = {
    {"gateway:8080", "gateway", 8080},
    {"http=gateway:8080;https=secure:8443;ftp=files:21", "gateway", 8080},
    {"ftp=files:21;http=10.1.2.3:3128", "10.1.2.3", 3128},
    {"https=secure:8443;http=gateway:80", "gateway", 80},
    {"gateway", "gateway", 0},
    {"http=gateway", "gateway", 0},
    {"gateway:abc", "gateway", 0},
    {"gateway:8080 ", "gateway", 0},
    {"HTTP=gateway:8080", "HTTP=gateway", 8080},
    {"ftp=files:21;https=secure:8443", "ftp=files", 0},
    {"http=gateway:8080 https=secure:8443", "gateway", 0},
    {"http=http://gateway:8080", "http", 0},
    {"http=", "", 0},
    {"http=:8080", "", 8080},
    {"", "", 0},
    // The integer rule: leading blanks and a sign pass, the 32-bit range holds.
    {"gateway: +8080", "gateway", 8080},
    {"gateway:-1", "gateway", -1},
    {"gateway:2147483647", "gateway", 2147483647},
    {"gateway:2147483648", "gateway", 0},
    {"gateway:-2147483648", "gateway", -2147483647 - 1},
    {"gateway:-2147483649", "gateway", 0},
    {"gateway:99999999999999999999", "gateway", 0},
    {"gateway:", "gateway", 0},
    {"gateway:-", "gateway", 0},
};

TEST(SystemProxy, ReducesTheProxyListToOneHostAndPort) {
  for (const ProxyRow& row : kProxyRows) {
    SCOPED_TRACE(std::string("list \"") + row.list + "\"");
    WorkflowRig rig;
    rig.proxy.setting = {INTERNET_OPEN_TYPE_PROXY, row.list};
    auto app = rig.Make();

    bool found = false;
    // Stale values show that both outputs are overwritten, even by an empty host and port 0.
    std::string host = "stale";
    std::int32_t port = -7;
    app->GetSystemProxy(found, host, port);
    EXPECT_TRUE(found);
    EXPECT_EQ(host, row.host);
    EXPECT_EQ(port, row.port);

    // Creation gave Downloader the same, but only when there is a host.
    const HttpProxyParams& applied = app->Downloader->ProxyParams;
    EXPECT_EQ(applied.ProxyServer, row.host);
    // For "http=:8080" GetSystemProxy reports port 8080, yet Downloader keeps port 0 because the
    // host is empty.
    EXPECT_EQ(applied.ProxyPort, std::string(row.host).empty() ? 0 : row.port);
  }
}

TEST(SystemProxy, NoFixedProxyOrAFailedQueryLeavesClientsDirect) {
  struct Case {
    const char* name;
    bool succeeds;
    std::uint32_t access;
  };
  // The failing query still carries a fixed proxy and a usable list, so only the failure itself
  // can explain the result.
  for (const Case& c : {Case{"direct", true, INTERNET_OPEN_TYPE_DIRECT}, Case{"auto-detect", true, 4},
                        Case{"query fails", false, INTERNET_OPEN_TYPE_PROXY}}) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    rig.proxy.succeeds = c.succeeds;
    rig.proxy.setting = {c.access, "gateway:8080"};
    auto app = rig.Make();

    bool found = true;
    std::string host = "stale";
    std::int32_t port = 9;
    app->GetSystemProxy(found, host, port);
    EXPECT_FALSE(found);
    EXPECT_EQ(host, "");
    EXPECT_EQ(port, 0);

    // A client that already has a proxy must keep it: finding no system proxy means leaving
    // ProxyParams alone, not clearing them.
    HttpProxyParams own{"own-proxy", 3128};
    ScriptedHttpClient client(rig.http);
    client.ProxyParams = own;
    app->ApplySystemProxy(client);
    EXPECT_EQ(client.ProxyParams.ProxyServer, "own-proxy");
    EXPECT_EQ(client.ProxyParams.ProxyPort, 3128);
  }
}

TEST(SystemProxy, EachQueryClientReadsTheSettingInForceAtItsRequest) {
  WorkflowRig rig;
  rig.proxy.setting = {INTERNET_OPEN_TYPE_PROXY, "first:1"};
  auto app = rig.Make();
  rig.proxy.setting = {INTERNET_OPEN_TYPE_PROXY, "http=second:2"};
  rig.http.replies = {""};
  // The empty reply brings up the exists dialog, and 102 cancels it, so the check ends after one
  // query.
  rig.dialogs.existsScript = {Press(102)};

  app->CheckForUpdate();

  ASSERT_EQ(rig.http.queryProxies.size(), 1U);
  EXPECT_EQ(rig.http.queryProxies[0].ProxyServer, "second");
  EXPECT_EQ(rig.http.queryProxies[0].ProxyPort, 2);
  EXPECT_EQ(app->Downloader->ProxyParams.ProxyServer, "first");
}

}  // namespace
}  // namespace tarnwell::test
