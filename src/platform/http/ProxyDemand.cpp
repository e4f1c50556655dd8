#include "platform/http/ProxyDemand.h"

#include <charconv>

#include "utils/AsciiText.h"

namespace tarnwell {

void ProxyDemand::AddLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    answeredChallenges_ = status_ == 407 ? std::move(proxyChallenges_) : std::vector<std::string>{};
    proxyChallenges_.clear();
    serverChallenges_.clear();
    status_ = 0;
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view code = line.substr(space + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), status_);
    }
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = TrimBlanks(line.substr(0, colon));
  const std::string value(TrimBlanks(line.substr(colon + 1)));
  if (SameTextIgnoringCase(name, "Proxy-Authenticate")) {
    proxyChallenges_.push_back(value);
  } else if (SameTextIgnoringCase(name, "WWW-Authenticate")) {
    serverChallenges_.push_back(value);
  }
}

bool ProxyDemand::Demands() const noexcept {
  if (status_ == 407) return true;
  return status_ == 401 && !answeredChallenges_.empty() && serverChallenges_ == answeredChallenges_;
}

}  // namespace tarnwell
