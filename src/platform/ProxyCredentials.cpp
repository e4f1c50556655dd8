/*
 * Words the messages for a proxy's sign-in question and for accepted credentials that could not be
 * stored. Both functions only compose text and keep no state.
 */
#include "platform/ProxyCredentials.h"

#include "utils/MessageQuote.h"

namespace tarnwell {

std::string ProxySignInText(const ProxyCredentialsRequest& request) {
  // The host may come from a script found on the network.
  std::string text =
      "The proxy server " + QuoteForMessage(request.proxy.Text()) + " asks for a user name and password.";
  if (request.lastRefused) text += " It did not accept the last ones; please enter them again.";
  return text;
}

std::string ProxyNotRememberedText(const ProxyServerKey& proxy, const std::string& reason) {
  // The reason is quoted like the proxy name, since its text comes from the caller.
  return "The user name and password for the proxy server " + QuoteForMessage(proxy.Text()) +
         " were accepted, but could not be remembered: " + QuoteForMessage(reason);
}

}  // namespace tarnwell
