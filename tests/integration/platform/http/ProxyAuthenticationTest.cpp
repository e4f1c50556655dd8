// The client against proxies that ask who the user is: tinyproxy with a Basic
// account, and our raw server playing a proxy that offers other schemes. No
// assertion here prints a request: it may carry the test password.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "HttpTestHelpers.h"
#include "RawHttpServer.h"
#include "TinyproxyServer.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpErrors.h"
#include "platform/http/ProxyAuthSchemes.h"

namespace tarnwell::test {
namespace {

void SignIn(HttpClient& client, const char* password) {
  client.ProxyParams.ProxyUsername = TARNWELL_TEST_PROXY_USER;
  client.ProxyParams.ProxyPassword = Secret(password);
}

// The value of the request's Proxy-Authorization header; empty without one.
std::string ProxyAuthorization(const std::string& request) {
  const std::string name = "\r\nProxy-Authorization: ";
  const auto start = request.find(name);
  if (start == std::string::npos) return {};
  const auto value = start + name.size();
  return request.substr(value, request.find("\r\n", value) - value);
}

// Only the scheme of an answer, which is safe to show.
std::string SchemeOf(const std::string& authorization) { return authorization.substr(0, authorization.find(' ')); }

TEST(ProxyAuthentication, TinyproxyLetsOnlyItsAccountThroughAndItsDemandReachesNoSink) {
  struct Case {
    const char* name;
    const char* password;  // none: only the own sign-on is offered
    bool through;
  };
  const Case cases[] = {
      {"no credentials", nullptr, false},
      {"the account", TARNWELL_TEST_PROXY_PASSWORD, true},
      // tinyproxy refuses with a 401 that repeats its 407's challenge.
      {"a wrong password", TARNWELL_TEST_PROXY_WRONG_PASSWORD, false},
  };
  TinyproxyServer proxy(TinyproxyServer::Account{TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD});
  RawHttpServer service(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 8"}, "firmware"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurlHttpClient client;
    client.ProxyParams = {"127.0.0.1", proxy.Port()};
    if (c.password) SignIn(client, c.password);
    WorkLog log;
    log.Attach(client);
    StringSink sink;
    const std::size_t requestsBefore = service.Requests().size();
    if (c.through) {
      client.Get(service.Url("/f.bin"), sink);
      EXPECT_EQ(sink.bytes, "firmware");
      // libcurl met the proxy's 407 first and answered it in the same transfer.
      EXPECT_EQ(log.events, (std::vector<std::string>{"begin 8", "end"}));
      EXPECT_EQ(service.Requests().size(), requestsBefore + 1);
    } else {
      const auto refused = Thrown<EIdProxyAuthenticationRequired>([&] { client.Get(service.Url("/f.bin"), sink); });
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->Message().rfind("HTTP/1.", 0), 0u) << refused->Message();
      EXPECT_EQ(refused->Message().find(std::to_string(refused->ErrorCode())), 9u) << refused->Message();
      // Still a failing status to every filter that knows the older name.
      ASSERT_GE(refused->ClassNames().size(), 2u);
      EXPECT_EQ(refused->ClassNames()[1], "EIdHTTPProtocolException");
      EXPECT_TRUE(sink.bytes.empty());
      EXPECT_TRUE(log.events.empty());
      EXPECT_EQ(service.Requests().size(), requestsBefore);
    }
  }
}

TEST(ProxyAuthentication, TheTunnelToAnHttpsHostAsksTheSameWay) {
  TinyproxyServer proxy(TinyproxyServer::Account{TARNWELL_TEST_PROXY_USER, TARNWELL_TEST_PROXY_PASSWORD});
  CurlHttpClient client;
  client.ProxyParams = {"127.0.0.1", proxy.Port()};
  // Port 1 refuses: with the account the tunnel is opened and the host fails.
  EXPECT_TRUE(Thrown<EIdProxyAuthenticationRequired>([&] { client.Get("https://127.0.0.1:1/f.bin"); }));
  SignIn(client, TARNWELL_TEST_PROXY_PASSWORD);
  try {
    client.Get("https://127.0.0.1:1/f.bin");
    ADD_FAILURE() << "a tunnel to a closed port succeeded";
  } catch (const EIdProxyAuthenticationRequired&) {
    ADD_FAILURE() << "the proxy refused its own account for the tunnel";
  } catch (const Exception&) {
  }
}

TEST(ProxyAuthentication, AnswersWithTheSchemeTheProxyOffers) {
  struct Case {
    const char* offer;  // the Proxy-Authenticate lines' values, one per line
    bool credentials;
    const char* answer;  // how the second request's Proxy-Authorization begins; "" for no second request
  };
  const Case cases[] = {
      // An NTLM type 1 message: "NTLMSSP", a zero byte, then type 1.
      {"NTLM", true, "NTLM TlRMTVNTUAABAAAA"},
      {"Digest realm=\"corp\", nonce=\"6f1b7c\", qop=\"auth\"", true,
       "Digest username=\"" TARNWELL_TEST_PROXY_USER "\""},
      {"Basic realm=\"corp\"", true, "Basic "},
      // Negotiate first would be picked and fail without a Kerberos ticket.
      {"Negotiate\r\nProxy-Authenticate: Basic realm=\"corp\"", true, "Basic "},
      // No credentials: nothing but the own sign-on is tried, never an empty Basic.
      {"Basic realm=\"corp\"", false, ""},
      {"NTLM", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offer) + (c.credentials ? ", with credentials" : ", without"));
    const std::vector<std::string> challenge = {std::string("Proxy-Authenticate: ") + c.offer, "Content-Length: 0"};
    RawHttpServer proxy({SimpleReply("HTTP/1.1 407 Proxy Authentication Required", challenge, "", AfterReply::Keep),
                         SimpleReply("HTTP/1.1 407 Proxy Authentication Required", challenge, "")});
    CurlHttpClient client;
    client.ProxyParams = {"127.0.0.1", proxy.Port()};
    if (c.credentials) SignIn(client, TARNWELL_TEST_PROXY_PASSWORD);
    EXPECT_TRUE(
        Thrown<EIdProxyAuthenticationRequired>([&] { client.Get("http://updates.example/getfile.aspx?md5=0"); }));

    const auto requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(ProxyAuthorization(requests[0]), "")
        << "the first request answered " << SchemeOf(ProxyAuthorization(requests[0]));
    if (*c.answer == '\0') {
      EXPECT_EQ(requests.size(), 1u);
      continue;
    }
    ASSERT_GE(requests.size(), 2u);
    // The proxy closes after each refusal; NTLM starts over on every new
    // connection, and only the transfer's bound on answers ends it.
    EXPECT_LE(requests.size(), 5u);
    const std::string answer = ProxyAuthorization(requests[1]);
    EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << "answered " << SchemeOf(answer);
  }
}

TEST(ProxyAuthentication, SchemesOfferedFollowWhatTheLibraryCanDoAsTheUser) {
  struct Case {
    const char* name;
    bool credentials;
    long features;
    unsigned long schemes;
  };
  const long gss = CURL_VERSION_SPNEGO | CURL_VERSION_GSSAPI | CURL_VERSION_NTLM | CURL_VERSION_NTLM_WB;
  const long sspi = CURL_VERSION_SPNEGO | CURL_VERSION_SSPI | CURL_VERSION_NTLM;
  const unsigned long typed = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;
  const Case cases[] = {
      {"GSS-API, own sign-on", false, gss, CURLAUTH_NEGOTIATE},
      {"GSS-API, typed", true, gss, typed},
      {"SSPI, own sign-on", false, sspi, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM},
      {"SSPI, typed", true, sspi, typed | CURLAUTH_NEGOTIATE},
      {"neither, own sign-on", false, CURL_VERSION_NTLM, CURLAUTH_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProxyAuthSchemes(c.credentials, c.features), c.schemes);
  }
}

}  // namespace
}  // namespace tarnwell::test
