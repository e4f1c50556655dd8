#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tarnwell::test {

// tinyproxy on 127.0.0.1 and a free port, in the foreground, allowing only
// loopback clients, with its configuration and log in a temp folder. With an
// account, it asks every request for that user name and password (Basic).
class TinyproxyServer {
 public:
  struct Account {
    std::string userName;
    std::string password;
  };

  explicit TinyproxyServer(std::optional<Account> account = std::nullopt);
  ~TinyproxyServer();
  TinyproxyServer(const TinyproxyServer&) = delete;
  TinyproxyServer& operator=(const TinyproxyServer&) = delete;

  int Port() const noexcept { return port_; }
  std::string Log() const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace tarnwell::test
