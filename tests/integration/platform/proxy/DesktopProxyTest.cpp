// The system proxy on Linux: libproxy's answer read as a proxy setting, and
// the desktop's setting or the environment carrying the update query through
// tinyproxy by way of the workflow's proxy parse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "HttpTestHelpers.h"
#include "RawHttpServer.h"
#include "TinyproxyServer.h"
#include "WorkflowDoubles.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/proxy/LibproxyAnswer.h"
#include "platform/proxy/LibproxyProxySource.h"

namespace tarnwell::test {
namespace {

TEST(LibproxyAnswer, FirstEntryAnHttpClientCanUseDecides) {
  struct Case {
    std::vector<std::string> answer;
    std::uint32_t access;
    std::string list;
  };
  const Case cases[] = {
      {{"direct://"}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{"http://gateway:3128"}, INTERNET_OPEN_TYPE_PROXY, "gateway:3128"},
      {{"HTTP://gateway:3128"}, INTERNET_OPEN_TYPE_PROXY, "gateway:3128"},
      {{"http://user:secret@gateway:3128/"}, INTERNET_OPEN_TYPE_PROXY, "gateway:3128"},
      {{"http://gateway"}, INTERNET_OPEN_TYPE_PROXY, "gateway:80"},
      {{"http://gateway:"}, INTERNET_OPEN_TYPE_PROXY, "gateway:80"},
      {{"http://10.1.2.3:8080?x#y"}, INTERNET_OPEN_TYPE_PROXY, "10.1.2.3:8080"},
      {{"socks://tunnel:1080", "http://gateway:8080", "direct://"}, INTERNET_OPEN_TYPE_PROXY, "gateway:8080"},
      {{"http://user@:3128", "direct://"}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{"direct://", "http://gateway:8080"}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{"socks5://tunnel:1080"}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{"https://secure:8443", "direct://"}, INTERNET_OPEN_TYPE_DIRECT, ""},
      // libproxy passes an http_proxy value without a scheme on unparsed.
      {{"gateway:8080"}, INTERNET_OPEN_TYPE_DIRECT, ""},
      {{}, INTERNET_OPEN_TYPE_DIRECT, ""},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& entry : c.answer) trace += entry + " ";
    SCOPED_TRACE(trace);
    const InternetProxyInfo info = ProxyInfoFromLibproxy(c.answer);
    EXPECT_EQ(info.dwAccessType, c.access);
    EXPECT_EQ(info.lpszProxy, c.list);
  }
}

// Sets or unsets environment variables, restoring them at destruction.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// GNOME's proxy keys as a read-only dconf database of this test's own,
// selected through DCONF_PROFILE, so no session bus and no user setting is
// involved.
void UseGnomeProxySetting(ScopedEnvironment& env, const TempDir& dir, const std::string& keys) {
  const auto keyfiles = dir.Path() / "keyfiles";
  std::filesystem::create_directories(keyfiles);
  WriteFile(keyfiles / "proxy", keys);
  const auto database = dir.Path() / "proxy.db";
  ChildProcess compile({"dconf", "compile", database.string(), keyfiles.string()}, dir.Path() / "dconf.log");
  ASSERT_EQ(compile.Wait(), 0) << ReadFile(dir.Path() / "dconf.log");
  WriteFile(dir.Path() / "profile", "file-db:" + database.string() + "\n");
  env.Set("DCONF_PROFILE", (dir.Path() / "profile").string());
  env.Set("GSETTINGS_BACKEND", "dconf");
  env.Set("DESKTOP_SESSION", "gnome");
}

std::string GnomeKeys(const std::string& mode, int port) {
  return "[system/proxy]\nmode='" + mode +
         "'\nignore-hosts=@as []\n"
         "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
         std::to_string(port) + "\n";
}

TEST(DesktopProxy, TheDesktopsSettingOrTheEnvironmentReachesTinyproxy) {
  TinyproxyServer tinyproxy;
  const std::string viaTinyproxy = "http://127.0.0.1:" + std::to_string(tinyproxy.Port()) + "/";
  const std::string refused = "http://127.0.0.1:1/";
  struct Case {
    const char* name;
    std::optional<std::string> gnomeMode;  // none: no GNOME session
    std::optional<std::string> httpProxy;
    bool throughProxy;
  };
  const Case cases[] = {
      {"environment only", std::nullopt, viaTinyproxy, true},
      {"no setting anywhere", std::nullopt, std::nullopt, false},
      // The desktop's setting wins over the environment, either way.
      {"GNOME manual", "manual", refused, true},
      {"GNOME none", "none", viaTinyproxy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment env;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "PX_CONFIG_ORDER", "DCONF_PROFILE", "GSETTINGS_BACKEND"}) {
      env.Unset(name);
    }
    TempDir settings;
    if (c.gnomeMode) UseGnomeProxySetting(env, settings, GnomeKeys(*c.gnomeMode, tinyproxy.Port()));
    if (c.httpProxy) env.Set("http_proxy", *c.httpProxy);

    RawHttpServer service(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 5"}, "reply"));
    const std::string query = service.Url("/downloads/getfile.aspx?md5=0");
    WorkflowRig rig;
    const LibproxyProxySource desktop(service.Url("/downloads/getfile.aspx?md5="));
    TApplicationData app(TApplicationSeams{rig.dialogs, rig.http, rig.shell, desktop, rig.registry, rig.clock, rig.pump,
                                           rig.proxyPrompt, rig.proxyStore, query, service.Url("/fw_downloads.aspx"),
                                           std::nullopt});
    CurlHttpClient client;
    app.ApplySystemProxy(client);

    EXPECT_EQ(client.Get(query), "reply") << tinyproxy.Log();
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].find(" (tinyproxy/") != std::string::npos, c.throughProxy) << requests[0];
  }
}

}  // namespace
}  // namespace tarnwell::test
