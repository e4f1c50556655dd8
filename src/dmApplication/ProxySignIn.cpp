#include "dmApplication/ProxySignIn.h"

#include <algorithm>
#include <utility>

#include "dmApplication/WorkflowErrors.h"

namespace tarnwell {

namespace {

constexpr int kRefusalsInARow = 3;

ProxyServerKey ProxyOf(const HttpClient& client) {
  return {client.ProxyParams.ProxyServer, client.ProxyParams.ProxyPort};
}

void Offer(HttpClient& client, const ProxyCredentials& credentials) {
  client.ProxyParams.ProxyUsername = credentials.userName;
  client.ProxyParams.ProxyPassword = credentials.password;
}

// Without a user name the client offers only the user's own sign-on.
bool Offering(const HttpClient& client) { return !client.ProxyParams.ProxyUsername.empty(); }

bool Offered(const HttpClient& client, const ProxyCredentials& credentials) {
  return client.ProxyParams.ProxyUsername == credentials.userName &&
         client.ProxyParams.ProxyPassword == credentials.password;
}

}  // namespace

void ProxySignIn::Apply(HttpClient& client) const {
  if (client.ProxyParams.ProxyServer.empty()) return;
  if (const Entry* entry = FindEntry(ProxyOf(client)); entry && entry->known) Offer(client, *entry->known);
}

void ProxySignIn::Run(HttpClient& client, bool silent, const std::function<void()>& request,
                      const std::function<bool()>& cancelled) {
  for (;;) {
    try {
      request();
    } catch (const EIdProxyAuthenticationRequired&) {
      if (client.ProxyParams.ProxyServer.empty()) throw;
      if (cancelled && cancelled()) return;
      if (!NextCredentials(client, silent)) throw EProxySignInRequired(kProxySignInRequiredMessage);
      continue;
    } catch (const EIdHTTPProtocolException&) {
      // Any other status came from past the proxy's door.
      Accepted(client);
      throw;
    }
    Accepted(client);
    return;
  }
}

bool ProxySignIn::NextCredentials(HttpClient& client, bool silent) {
  Entry& entry = EntryFor(ProxyOf(client));
  const bool offered = Offering(client);
  if (!offered) {
    // Only the user's own sign-on went: what the run knows comes next.
    if (entry.known) {
      Offer(client, *entry.known);
      return true;
    }
    if (!entry.storeRead) {
      entry.storeRead = true;
      try {
        if (auto stored = store_.Find(entry.proxy, !silent); stored && !stored->userName.empty()) {
          entry.storeHeld = true;
          entry.userName = stored->userName;
          entry.known = std::move(stored);
          entry.origin = Origin::Store;
          Offer(client, *entry.known);
          return true;
        }
      } catch (const ECredentialStoreError&) {
        // A store that cannot be read holds nothing for this run.
      }
    }
  } else {
    // Another request of the run may have found better ones meanwhile.
    if (entry.known && !Offered(client, *entry.known)) {
      Offer(client, *entry.known);
      return true;
    }
    if (entry.origin == Origin::User) ++entry.refusals;
    entry.known.reset();
  }

  ProxyCredentialsRequest question{entry.proxy, entry.userName, entry.remember || entry.storeHeld, offered};
  for (;;) {
    if (silent || entry.refusals >= kRefusalsInARow) return false;
    std::optional<ProxyCredentialsAnswer> answer = prompt_.Ask(question);
    if (!answer) throw EProxySignInCancelled("The proxy server's sign-in was cancelled.");
    // No name would offer the own sign-on again, which the proxy has refused.
    if (answer->credentials.userName.empty()) {
      ++entry.refusals;
      question.lastRefused = true;
      continue;
    }
    entry.userName = answer->credentials.userName;
    entry.known = std::move(answer->credentials);
    entry.origin = Origin::User;
    entry.remember = answer->remember;
    entry.settled = false;
    Offer(client, *entry.known);
    return true;
  }
}

void ProxySignIn::Accepted(const HttpClient& client) {
  if (client.ProxyParams.ProxyServer.empty() || !Offering(client)) return;
  Entry& entry = EntryFor(ProxyOf(client));
  if (!entry.known || !Offered(client, *entry.known)) return;
  entry.refusals = 0;
  if (entry.settled) return;
  entry.settled = true;
  try {
    if (entry.remember) {
      store_.Save(entry.proxy, *entry.known);
      entry.storeHeld = true;
    } else if (entry.storeHeld) {
      // What the store held was refused, and the user asked not to keep the new ones.
      store_.Forget(entry.proxy);
      entry.storeHeld = false;
    }
  } catch (const ECredentialStoreError& e) {
    if (entry.remember) prompt_.TellNotRemembered(entry.proxy, e.Message());
  }
}

ProxySignIn::Entry& ProxySignIn::EntryFor(const ProxyServerKey& proxy) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.proxy == proxy; });
  if (found != entries_.end()) return *found;
  Entry& entry = entries_.emplace_back();
  entry.proxy = proxy;
  return entry;
}

const ProxySignIn::Entry* ProxySignIn::FindEntry(const ProxyServerKey& proxy) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.proxy == proxy; });
  return found != entries_.end() ? &*found : nullptr;
}

}  // namespace tarnwell
