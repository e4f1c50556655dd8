#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/ProxyCredentials.h"

namespace tarnwell {

// The run's answers to proxies that ask who the user is, one proxy (host and
// port) at a time. A request goes first with the signed-in user's own sign-on
// (the client offers it by itself), then with credentials remembered in the
// desktop's secret store, then, unless the run is silent, with the user's
// answer to the prompt, asked again after each refusal up to three refusals in
// a row. What the proxy accepts is used by every later request of the run,
// and remembered (or a stale entry forgotten) as the user answered.
class ProxySignIn {
 public:
  // Both must outlive the sign-in.
  ProxySignIn(ProxyCredentialPrompt& prompt, ProxyCredentialStore& store) : prompt_(prompt), store_(store) {}

  // Gives client, whose proxy is set, the credentials this run already has for it.
  void Apply(HttpClient& client) const;

  // Runs request, one Get on client, until its proxy lets it through, and
  // passes on every other outcome. Throws EProxySignInRequired when nothing is
  // left to try and EProxySignInCancelled when the user cancels the prompt.
  // Returns without asking when cancelled, if given, holds after a refusal:
  // the user has already cancelled what the request was for.
  void Run(HttpClient& client, bool silent, const std::function<void()>& request,
           const std::function<bool()>& cancelled = {});

 private:
  enum class Origin { SignOn, Store, User };
  struct Entry {
    ProxyServerKey proxy;
    std::optional<ProxyCredentials> known;  // what the run sends from now on
    Origin origin = Origin::SignOn;
    bool storeRead = false;
    std::string userName;    // the last one known, to fill in when asking
    bool storeHeld = false;  // the store has an entry for this proxy
    bool remember = false;   // the user's answer, to carry out once accepted
    bool settled = true;     // nothing left to remember or forget
    int refusals = 0;        // of the user's answers, in a row
  };

  // Puts the next credentials to try into client; false when there are none.
  bool NextCredentials(HttpClient& client, bool silent);
  void Accepted(const HttpClient& client);
  Entry& EntryFor(const ProxyServerKey& proxy);
  const Entry* FindEntry(const ProxyServerKey& proxy) const;

  ProxyCredentialPrompt& prompt_;
  ProxyCredentialStore& store_;
  std::vector<Entry> entries_;
};

}  // namespace tarnwell
