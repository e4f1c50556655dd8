#include "platform/http/ProxyAuthSchemes.h"

#include <curl/curl.h>

namespace tarnwell {

unsigned long ProxyAuthSchemes(bool haveCredentials, long curlFeatures) {
  const bool sspi = (curlFeatures & CURL_VERSION_SSPI) != 0;
  const bool negotiate = (curlFeatures & CURL_VERSION_SPNEGO) != 0;
  const bool ntlm = (curlFeatures & CURL_VERSION_NTLM) != 0;
  if (!haveCredentials) {
    unsigned long ownSignOn = CURLAUTH_NONE;
    if (negotiate) ownSignOn |= CURLAUTH_NEGOTIATE;
    if (sspi && ntlm) ownSignOn |= CURLAUTH_NTLM;
    return ownSignOn;
  }
  // What CURLAUTH_ANY means for a proxy, less the two exceptions.
  unsigned long schemes = CURLAUTH_BASIC | CURLAUTH_DIGEST;
  if (ntlm) schemes |= CURLAUTH_NTLM;
  if (negotiate && sspi) schemes |= CURLAUTH_NEGOTIATE;
  return schemes;
}

}  // namespace tarnwell
