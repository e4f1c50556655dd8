#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tarnwell::testing {

// nginx on 127.0.0.1 and a free port, serving the files of Root(), with its
// configuration, logs and pid file in a temp folder. Files under Root()/ssi/
// go through server-side includes, so their replies are chunked. Started by
// the constructor, stopped by the destructor.
class NginxServer {
 public:
  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::filesystem::path Root() const { return dir_.Path() / "root"; }
  int Port() const noexcept { return port_; }
  std::string Url(const std::string& path) const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace tarnwell::testing
