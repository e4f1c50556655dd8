#pragma once

#include <optional>
#include <string>

#include "TarnwellUpdater/RunMode.h"

namespace tarnwell {

class Clock;
class DialogFactory;
class HttpClientFactory;
class MessagePump;
class ProxyCredentialPrompt;
class ProxyCredentialStore;
class ProxySource;
class RegistryView;
class ShellLauncher;

// What each entry point wires up of its platform for the check.
struct PlatformParts {
  DialogFactory& dialogs;
  MessagePump& pump;
  HttpClientFactory& http;
  ShellLauncher& shell;
  const ProxySource& proxy;
  const RegistryView& registry;
  Clock& clock;
  ProxyCredentialPrompt& proxyPrompt;
  ProxyCredentialStore& proxyStore;
};

// One update check against the service. updateKey is the base64 line of the
// key every download must be signed with; none: downloads are opened
// unverified. Everything it creates is released before it returns or throws,
// so a failure reaches the reporter with no dialog left on screen.
void RunUpdateCheck(RunMode mode, const std::string& service, const PlatformParts& parts,
                    const std::optional<std::string>& updateKey);

}  // namespace tarnwell
