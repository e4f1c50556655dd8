// The Windows build's libcurl (tools/build-mingw-curl.sh, Schannel) can sign
// on to a proxy as the logged-on user: SSPI, with Negotiate and NTLM.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "platform/http/ProxyAuthSchemes.h"

namespace tarnwell::test {
namespace {

TEST(CurlBuild, SignsOnToAProxyAsTheUserThroughSspi) {
  const long features = curl_version_info(CURLVERSION_NOW)->features;
  EXPECT_NE(features & CURL_VERSION_SSPI, 0);
  EXPECT_NE(features & CURL_VERSION_SPNEGO, 0);
  EXPECT_NE(features & CURL_VERSION_NTLM, 0);
  EXPECT_EQ(ProxyAuthSchemes(false, features), CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
  EXPECT_EQ(ProxyAuthSchemes(true, features), CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE);
}

}  // namespace
}  // namespace tarnwell::test
