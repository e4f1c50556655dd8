/*
 * Starts tinyproxy from a configuration written into a temporary folder. The constructor tries up
 * to five ports and returns once the proxy accepts connections, so a constructed object has had a
 * proxy that answered. When no attempt succeeds it throws, with the collected logs as the message.
 */
#include "TinyproxyServer.h"

#include <stdexcept>

namespace tarnwell::test {

TinyproxyServer::TinyproxyServer(std::optional<Account> account) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    const auto conf = dir_.Path() / "tinyproxy.conf";
    // Rewritten in each round because the port changes. The BasicAuth line is there just when an
    // account was given.
    WriteFile(conf, "Port " + std::to_string(port_) +
                        "\n"
                        "Listen 127.0.0.1\n"
                        "Allow 127.0.0.1\n"
                        "Timeout 30\n"
                        "MaxClients 16\n"
                        "LogLevel Info\n"
                        "LogFile \"" +
                        (dir_.Path() / "tinyproxy.log").string() +
                        "\"\n"
                        "PidFile \"" +
                        (dir_.Path() / "tinyproxy.pid").string() + "\"\n" +
                        (account ? "BasicAuth " + account->userName + " " + account->password + "\n" : ""));
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf.string()},
                                              dir_.Path() / "tinyproxy.out");
    if (WaitUntilAccepting(port_, *process_)) return;
    // Lets go of the failed child before the next round rewrites the configuration it was started
    // with.
    process_.reset();
  }
  throw std::runtime_error("tinyproxy did not start: " + Log());
}

TinyproxyServer::~TinyproxyServer() { process_.reset(); }

std::string TinyproxyServer::Log() const {
  std::string log;
  // A file that can't be read is skipped, so a proxy that ended before writing its own log still
  // yields its output.
  for (const char* name : {"tinyproxy.out", "tinyproxy.log"}) {
    try {
      log += ReadFile(dir_.Path() / name);
    } catch (const std::exception&) {
    }
  }
  return log;
}

}  // namespace tarnwell::test
