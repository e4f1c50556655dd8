#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace tarnwell::test {

// smtp_server.py on a free loopback port: "starttls" (a certificate for
// 127.0.0.1 made with openssl for this server alone), "plain", or "silent"
// (accepts and never answers).
class SmtpTestServer {
 public:
  static constexpr const char* kAccount = "SmtpUser";
  // A throwaway password of the tests; compared by the server, never printed.
  static constexpr const char* kPassword = "test-only-secret";

  explicit SmtpTestServer(const std::string& mode);

  int Port() const noexcept { return port_; }
  std::filesystem::path Certificate() const { return folder_.Path() / "cert.pem"; }
  // The AUTH attempts, one line each ("ok LOGIN" / "refused LOGIN").
  std::string AuthLog() const;
  // How many mails arrived.
  int Mails() const;
  // The n-th mail (from 1) split into parts by mail_parts.py; returns the folder.
  std::filesystem::path Parts(int n) const;
  std::string EnvelopeSender(int n) const;

 private:
  TempDir folder_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace tarnwell::test
