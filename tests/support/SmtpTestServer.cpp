/*
 * Runs a Python SMTP server as a child process for one test and reads back what it leaves on disk.
 * The constructor prepares an output folder, the server's arguments and a port, and the other
 * methods then look for files in that folder. What they return is therefore the state at the
 * moment of the call.
 */
#include "SmtpTestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnwell::test {

namespace {

const std::filesystem::path kScripts = TARNWELL_TEST_SUPPORT_DIR;

// Gives system()'s status, which is 0 when the command ran and exited with 0.
int Run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

SmtpTestServer::SmtpTestServer(const std::string& mode) {
  const auto out = folder_.Path() / "out";
  std::filesystem::create_directories(out);
  // The empty fourth argument holds the place of the port, which each start attempt below fills
  // in.
  std::vector<std::string> argv{"/usr/bin/python3", (kScripts / "smtp_server.py").string(), mode, "", out.string()};
  if (mode == "starttls") {
    const auto cert = Certificate();
    const auto key = folder_.Path() / "key.pem";
    const int made =
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
            key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1");
    // A failed expectation marks the test as failed, but construction goes on.
    EXPECT_EQ(made, 0) << "openssl could not make the test certificate";
    argv.push_back(cert.string());
    argv.push_back(key.string());
  }
  // Set before the child is started, because a process gets its environment at its start.
  setenv("SMTP_TEST_ACCOUNT", kAccount, 1);
  setenv("SMTP_TEST_PASSWORD", kPassword, 1);
  // The port is free when chosen, and another test may take it before the
  // server binds it: then the server ends, and another port is tried.
  bool accepting = false;
  for (int attempt = 0; attempt < 5 && !accepting; ++attempt) {
    port_ = FreeLoopbackPort();
    argv[3] = std::to_string(port_);
    server_ = std::make_unique<ChildProcess>(argv, folder_.Path() / "server.log");
    accepting = WaitUntilAccepting(port_, *server_);
  }
  // Removed once the attempts are over, so that processes started later don't inherit it. The
  // account name stays set.
  unsetenv("SMTP_TEST_PASSWORD");
  EXPECT_TRUE(accepting) << ReadFile(folder_.Path() / "server.log");
}

std::string SmtpTestServer::AuthLog() const {
  const auto log = folder_.Path() / "out" / "auth.log";
  return std::filesystem::exists(log) ? ReadFile(log) : std::string();
}

// Counts up from mail-1.eml and stops at the first number without a file: with mails 1, 2 and 4
// present the result is 2.
int SmtpTestServer::Mails() const {
  int count = 0;
  while (std::filesystem::exists(folder_.Path() / "out" / ("mail-" + std::to_string(count + 1) + ".eml"))) ++count;
  return count;
}

std::filesystem::path SmtpTestServer::Parts(int n) const {
  const auto parts = folder_.Path() / ("parts-" + std::to_string(n));
  const auto mail = folder_.Path() / "out" / ("mail-" + std::to_string(n) + ".eml");
  EXPECT_EQ(Run("/usr/bin/python3 '" + (kScripts / "mail_parts.py").string() + "' '" + mail.string() + "' '" +
                parts.string() + "'"),
            0);
  return parts;
}

std::string SmtpTestServer::EnvelopeSender(int n) const {
  return ReadFile(folder_.Path() / "out" / ("mail-" + std::to_string(n) + ".from"));
}

}  // namespace tarnwell::test
