#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Tells, over the replies of one transfer through a proxy, whether the latest
// is the proxy's demand for credentials: a 407, or a 401 whose challenges
// repeat word for word those of the proxy's 407 just before it, which is how
// tinyproxy 1.11 refuses credentials it does not accept. An origin's 401
// follows no 407 of the same challenges.
class ProxyDemand {
 public:
  // Every status and header line of every reply, in order, line end included.
  void AddLine(std::string_view line);
  bool Demands() const noexcept;

 private:
  int status_ = 0;
  std::vector<std::string> proxyChallenges_;     // this reply's Proxy-Authenticate values
  std::vector<std::string> serverChallenges_;    // this reply's WWW-Authenticate values
  std::vector<std::string> answeredChallenges_;  // the 407's just before this reply
};

}  // namespace tarnwell
