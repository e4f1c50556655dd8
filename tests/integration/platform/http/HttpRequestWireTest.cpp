/*
 * Pins down the exact bytes CurlHttpClient puts on the wire. Tests start a RawHttpServer on
 * loopback as origin or proxy, let the client fetch from it, then compare the recorded requests or
 * connection counts. Mostly whole requests are compared as strings, so an extra, missing or
 * reordered header fails. The cases cover direct and proxied request lines, proxy variables in the
 * environment, connection reuse and resuming a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "HttpTestHelpers.h"
#include "RawHttpServer.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpErrors.h"

namespace tarnwell::test {
namespace {

// The last empty line ends the header block; whatever is expected after User-Agent has to go in
// before it.
const std::string kTail =
    "Accept: text/html, */*\r\n"
    "Accept-Encoding: identity\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
    "\r\n";

ScriptedReply Ok() { return SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ok"); }

TEST(HttpRequestWire, DirectRequestCarriesExactlyOurHeaders) {
  RawHttpServer server(Ok());
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  CurlHttpClient client;
  // The fragment stays home; dot segments and escapes go out as written.
  EXPECT_EQ(client.Get(server.Url("/downloads/../getfile.aspx?md5=0%20x#part")), "ok");
  // Credentials in a URL never turn into an Authorization header.
  EXPECT_EQ(client.Get("http://user:secret@" + host + "/f.bin"), "ok");
  // ASSERT rather than EXPECT, because indexing a shorter list below would be undefined.
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[0],
            "GET /downloads/../getfile.aspx?md5=0%20x HTTP/1.1\r\nHost: " + host + "\r\n" + kTail);
  EXPECT_EQ(server.Requests()[1], "GET /f.bin HTTP/1.1\r\nHost: " + host + "\r\n" + kTail);
}

TEST(HttpRequestWire, ThroughProxyTheRequestLineCarriesTheAbsoluteUrl) {
  struct Case {
    std::string url;
    std::string requestLine;
    std::string host;
  };
  // A port stays in both the request line and Host unless it is the default for http: 8080 is
  // kept, 80 is dropped from both.
  const Case cases[] = {
      {"http://update.dolvin.example/downloads/getfile.aspx?md5=0",
       "GET http://update.dolvin.example/downloads/getfile.aspx?md5=0 HTTP/1.1", "update.dolvin.example"},
      {"http://update.dolvin.example:8080/f.bin", "GET http://update.dolvin.example:8080/f.bin HTTP/1.1",
       "update.dolvin.example:8080"},
      {"http://update.dolvin.example:80/f.bin", "GET http://update.dolvin.example/f.bin HTTP/1.1",
       "update.dolvin.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RawHttpServer proxy(Ok());
    CurlHttpClient client;
    // The client connects to this address and leaves the URL's host to the proxy, so the example
    // names need not resolve.
    client.ProxyParams = {"127.0.0.1", proxy.Port()};
    EXPECT_EQ(client.Get(c.url), "ok");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0], c.requestLine + "\r\nHost: " + c.host + "\r\n" + kTail);
  }
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // empty old_ means the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Not copied: the name must outlive this object, as the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HttpRequestWire, ProxyVariablesOfTheEnvironmentAreNeverUsed) {
  RawHttpServer server(Ok());
  RawHttpServer environmentProxy(Ok());
  const std::string proxyUrl = environmentProxy.Url("/");
  // libcurl by itself would take a proxy from http_proxy or ALL_PROXY. They are set before the
  // client exists, so reading them at construction or at the request would both show.
  const ScopedEnv lower("http_proxy", proxyUrl);
  const ScopedEnv upper("HTTP_PROXY", proxyUrl);
  const ScopedEnv all("ALL_PROXY", proxyUrl);
  CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/x")), "ok");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(environmentProxy.Connections(), 0);
}

TEST(HttpRequestWire, ConnectionStaysOpenForTheNextRequestUnlessDisconnected) {
  // Reuse can only show if the server leaves the connection open after its reply.
  const auto keep = SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ok", AfterReply::Keep);
  RawHttpServer server(keep);
  CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/a")), "ok");
  EXPECT_EQ(client.Get(server.Url("/b")), "ok");
  EXPECT_EQ(server.Connections(), 1);
  // Dropping the kept connection makes /c open a second one: three requests over two connections.
  client.Disconnect();
  EXPECT_EQ(client.Get(server.Url("/c")), "ok");
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(server.Requests().size(), 3u);
}

// The rest of a file is asked for by the stream form only, after our usual
// headers; a validator that could split the request is never sent.
TEST(HttpRequestWire, TheRestOfAFileIsAskedForWithRangeAndIfRange) {
  struct Case {
    const char* name;
    HttpRange range;
    bool stream;
    std::string added;  // the lines between User-Agent and the blank line
  };
  // Ranges are open-ended, from the offset to the end of the file. 5000000000 does not fit in 32
  // bits, and offset zero adds neither header even with a validator.
  const Case cases[] = {
      {"with an ETag", {1000, "\"v1\""}, true, "Range: bytes=1000-\r\nIf-Range: \"v1\"\r\n"},
      {"with a date",
       {7, "Tue, 15 Nov 1994 08:12:31 GMT"},
       true,
       "Range: bytes=7-\r\nIf-Range: Tue, 15 Nov 1994 08:12:31 GMT\r\n"},
      {"without a validator", {5000000000, ""}, true, "Range: bytes=5000000000-\r\n"},
      {"from byte zero", {0, "\"v1\""}, true, ""},
      {"the text form", {1000, "\"v1\""}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(Ok());
    CurlHttpClient client;
    client.Range = c.range;
    if (c.stream) {
      StringSink sink;
      client.Get(server.Url("/f.bin"), sink);
    } else {
      client.Get(server.Url("/f.bin"));
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    std::string expected = "GET /f.bin HTTP/1.1\r\nHost: " + host + "\r\n" + kTail;
    // Two characters before the end is just ahead of the blank line, so the added lines follow
    // User-Agent; an empty string changes nothing.
    expected.insert(expected.size() - 2, c.added);
    EXPECT_EQ(server.Requests()[0], expected);
  }
  RawHttpServer server(Ok());
  CurlHttpClient client;
  // The line break would end the If-Range line and make X-Injected a header of its own.
  client.Range = {10, "\"v1\"\r\nX-Injected: 1"};
  StringSink sink;
  EXPECT_TRUE(Thrown<EIdTransferError>([&] { client.Get(server.Url("/f.bin"), sink); }));
  // The exception alone could come after sending; the empty list shows that no request went out.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace tarnwell::test
