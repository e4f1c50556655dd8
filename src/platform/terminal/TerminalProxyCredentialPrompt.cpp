#include "platform/terminal/TerminalProxyCredentialPrompt.h"

#include "platform/terminal/DialogText.h"
#include "utils/AsciiText.h"

namespace tarnwell {

std::optional<ProxyCredentialsAnswer> TerminalProxyCredentialPrompt::Ask(const ProxyCredentialsRequest& request) {
  const std::optional<int> columns = terminal_.WrapColumns();
  terminal_.Write(std::string("\n") + kProxySignInTitle + "\n" + Wrapped(kProxySignInInstruction, columns) +
                  Wrapped(ProxySignInText(request), columns));

  const std::string shown = request.userName.empty() ? "" : " [" + request.userName + "]";
  std::optional<std::string> userName = terminal_.AskLine("User name" + shown + ": ");
  if (!userName) return std::nullopt;
  if (userName->empty()) userName = request.userName;
  std::optional<Secret> password = terminal_.AskSecretLine("Password (not shown): ");
  if (!password) return std::nullopt;
  const std::optional<std::string> remember = terminal_.AskLine(
      request.remember ? "Remember them? Yes/No (Enter = Yes): " : "Remember them? Yes/No (Enter = No): ");
  if (!remember) return std::nullopt;

  ProxyCredentialsAnswer answer;
  answer.credentials.userName = std::move(*userName);
  answer.credentials.password = std::move(*password);
  const std::string choice = AsciiLowerCase(TrimBlanks(*remember));
  answer.remember = choice.empty() ? request.remember : (choice == "y" || choice == "yes");
  return answer;
}

void TerminalProxyCredentialPrompt::TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) {
  terminal_.Write(Wrapped(ProxyNotRememberedText(proxy, reason), terminal_.WrapColumns()));
}

}  // namespace tarnwell
