#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tarnwell::test {

// nginx on 127.0.0.1 and a free port, serving the files of Root(), with its
// configuration, logs and pid file in a temp folder. Files under Root()/ssi/
// go through server-side includes, so their replies are chunked. Started by
// the constructor, stopped by the destructor. With tls, it also serves the
// same files over https on TlsPort(), with a self-signed certificate for
// "localhost" made by the openssl tool.
class NginxServer {
 public:
  explicit NginxServer(bool tls = false);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::filesystem::path Root() const { return dir_.Path() / "root"; }
  int Port() const noexcept { return port_; }
  std::string Url(const std::string& path) const;
  int TlsPort() const noexcept { return tlsPort_; }

 private:
  TempDir dir_;
  int port_ = 0;
  int tlsPort_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace tarnwell::test
