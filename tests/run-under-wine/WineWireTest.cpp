// The Windows build's HTTP client under wine puts exactly the program's
// requests on the wire: checked with the same raw loopback server as on Linux.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "RawHttpServer.h"

namespace tarnwell::test {
namespace {

const std::string kTail =
    "Accept: text/html, */*\r\n"
    "Accept-Encoding: identity\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
    "\r\n";

struct PipeClose {
  void operator()(FILE* pipe) const noexcept { ::pclose(pipe); }
};

// Runs http-get.exe under wine with arguments; its output.
std::string HttpGetUnderWine(const std::string& arguments) {
  const std::string command = "wine '" TARNWELL_HTTP_GET_EXE "' " + arguments + " 2>/dev/null";
  std::unique_ptr<FILE, PipeClose> pipe(::popen(command.c_str(), "r"));
  if (!pipe) return "cannot start wine";
  std::string output;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
    output.append(buffer.data(), got);
  }
  return output;
}

ScriptedReply Ok() { return SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ok"); }

TEST(WineHttpWire, DirectRequestCarriesExactlyOurHeaders) {
  RawHttpServer server(Ok());
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(HttpGetUnderWine("'" + server.Url("/downloads/getfile.aspx?md5=0%20x#part") + "'"), "ok");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /downloads/getfile.aspx?md5=0%20x HTTP/1.1\r\nHost: " + host + "\r\n" + kTail);
}

TEST(WineHttpWire, ThroughAProxyTheRequestLineCarriesTheAbsoluteUrl) {
  RawHttpServer proxy(Ok());
  EXPECT_EQ(HttpGetUnderWine("http://update.dolvin.example:8080/f.bin 127.0.0.1 " + std::to_string(proxy.Port())),
            "ok");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0],
            "GET http://update.dolvin.example:8080/f.bin HTTP/1.1\r\nHost: update.dolvin.example:8080\r\n" + kTail);
}

TEST(WineHttpWire, FailuresKeepTheirClassesAndSocketCodes) {
  RawHttpServer redirect(SimpleReply("HTTP/1.1 302 Found", {"Location: /elsewhere", "Content-Length: 0"}, ""));
  EXPECT_EQ(HttpGetUnderWine(redirect.Url("/q")), "EIdHTTPProtocolException: HTTP/1.1 302 Found");

  int closedPort = 0;
  {
    RawHttpServer gone(Ok());
    closedPort = gone.Port();
  }
  EXPECT_EQ(HttpGetUnderWine("http://127.0.0.1:" + std::to_string(closedPort) + "/q"),
            "EIdSocketError: Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(HttpGetUnderWine("http://127.0.0.1:80/q 127.0.0.1 0"), "EIdPortRequired: ");
}

}  // namespace
}  // namespace tarnwell::test
