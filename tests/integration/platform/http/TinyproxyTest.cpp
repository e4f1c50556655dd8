/*
 * Sends CurlHttpClient through a running tinyproxy to a raw server, to nginx and to a closed port.
 * The fixture points the client at the proxy before each test; the tests then check what the
 * service received, what came back, and how a failure behind the proxy surfaces.
 */
#include <gtest/gtest.h>

#include "HttpTestHelpers.h"
#include "NginxServer.h"
#include "RawHttpServer.h"
#include "TinyproxyServer.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpErrors.h"

namespace tarnwell::test {
namespace {

class ThroughTinyproxy : public ::testing::Test {
 protected:
  // Declared before the client, so it is destroyed after it.
  TinyproxyServer proxy;
  CurlHttpClient client;
  void SetUp() override { client.ProxyParams = {"127.0.0.1", proxy.Port()}; }
};

TEST_F(ThroughTinyproxy, ServiceSeesItsOwnHostAndTheBodyComesBack) {
  RawHttpServer service(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 22"}, "http://127.0.0.1/f.bin"));
  const std::string url = service.Url("/downloads/getfile.aspx?md5=0");
  EXPECT_EQ(client.Get(url), "http://127.0.0.1/f.bin") << proxy.Log();
  ASSERT_EQ(service.Requests().size(), 1u);
  const std::string request = service.Requests()[0];
  // The client sends the proxy an absolute URL, but the service must see only the path. The minor
  // HTTP version is left open.
  EXPECT_EQ(request.rfind("GET /downloads/getfile.aspx?md5=0 HTTP/1.", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(service.Port()) + "\r\n"), std::string::npos)
      << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"), std::string::npos) << request;
}

TEST_F(ThroughTinyproxy, FileFromNginxArrivesExactly) {
  NginxServer nginx;
  std::string content(3u << 20, '\0');
  // The shifted term changes every 512 bytes, so neighbouring blocks differ: byte 0 is 0, byte 512
  // is 1.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31) ^ (i >> 9));
  WriteFile(nginx.Root() / "firmware.bin", content);
  WorkLog log;
  log.Attach(client);
  StringSink sink;
  client.Get(nginx.Url("/firmware.bin"), sink);
  // Comparing inside EXPECT_TRUE keeps a failure from printing 3 MiB of binary.
  EXPECT_TRUE(sink.bytes == content);
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin " + std::to_string(content.size()), "end"}));
}

TEST_F(ThroughTinyproxy, UnreachableServiceIsTheProxysErrorReply) {
  // Port 1 on loopback refuses; tinyproxy answers with an error page.
  const auto error = Thrown<EIdHTTPProtocolException>([&] { client.Get("http://127.0.0.1:1/f.bin"); });
  ASSERT_TRUE(error);
  EXPECT_GE(error->ErrorCode(), 500);
  EXPECT_EQ(error->Message().rfind("HTTP/1.", 0), 0u);
}

}  // namespace
}  // namespace tarnwell::test
