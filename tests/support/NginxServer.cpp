#include "NginxServer.h"

#include <unistd.h>

#include <stdexcept>

namespace tarnwell::test {
namespace {

std::string Config(const std::filesystem::path& dir, int port, int tlsPort) {
  const std::string d = dir.string();
  std::string config;
  // As root, nginx would hand its workers to "nobody", who cannot enter the temp folder.
  if (::geteuid() == 0) config += "user root;\n";
  config +=
      "worker_processes 1;\n"
      "error_log " +
      d +
      "/error.log info;\n"
      "events { worker_connections 64; }\n"
      "http {\n"
      "  access_log " +
      d +
      "/access.log;\n"
      "  client_body_temp_path " +
      d +
      "/tmp/body;\n"
      "  proxy_temp_path " +
      d +
      "/tmp/proxy;\n"
      "  fastcgi_temp_path " +
      d +
      "/tmp/fastcgi;\n"
      "  uwsgi_temp_path " +
      d +
      "/tmp/uwsgi;\n"
      "  scgi_temp_path " +
      d +
      "/tmp/scgi;\n"
      "  default_type application/octet-stream;\n"
      "  sendfile on;\n"
      "  server {\n"
      "    listen 127.0.0.1:" +
      std::to_string(port) +
      ";\n"
      "    root " +
      d +
      "/root;\n"
      "    location /ssi/ { ssi on; ssi_types *; default_type text/plain; }\n"
      "  }\n";
  if (tlsPort != 0) {
    config +=
        "  server {\n"
        "    listen 127.0.0.1:" +
        std::to_string(tlsPort) +
        " ssl;\n"
        "    ssl_certificate " +
        d +
        "/cert.pem;\n"
        "    ssl_certificate_key " +
        d +
        "/key.pem;\n"
        "    root " +
        d +
        "/root;\n"
        "  }\n";
  }
  config += "}\n";
  return config;
}

}  // namespace

NginxServer::NginxServer(bool tls) {
  std::filesystem::create_directories(dir_.Path() / "tmp");
  std::filesystem::create_directories(Root() / "ssi");
  if (tls) {
    ChildProcess openssl({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-days", "1", "-subj", "/CN=localhost", "-keyout",
                          (dir_.Path() / "key.pem").string(), "-out", (dir_.Path() / "cert.pem").string()},
                         dir_.Path() / "openssl.out");
    if (openssl.Wait() != 0) throw std::runtime_error("openssl could not make a certificate");
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    tlsPort_ = tls ? FreeLoopbackPort() : 0;
    const auto conf = dir_.Path() / "nginx.conf";
    WriteFile(conf, Config(dir_.Path(), port_, tlsPort_));
    const std::string globals = "daemon off; pid " + (dir_.Path() / "nginx.pid").string() + ";";
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"nginx", "-p", dir_.Path().string(), "-e", (dir_.Path() / "error.log").string(), "-c",
                                 conf.string(), "-g", globals},
        dir_.Path() / "nginx.out");
    if (WaitUntilAccepting(port_, *process_) && (!tls || WaitUntilAccepting(tlsPort_, *process_))) return;
    process_.reset();
  }
  std::string log;
  try {
    log = ReadFile(dir_.Path() / "error.log");
  } catch (const std::exception&) {
  }
  throw std::runtime_error("nginx did not start: " + log);
}

NginxServer::~NginxServer() { process_.reset(); }

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace tarnwell::test
