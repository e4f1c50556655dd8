// The download as the program makes it, against the curl tool, each in a
// child process of its own: wall time, CPU time and peak resident memory.
//
//   bench_download verified <service base URL> <file URL> <public key line> <output folder> [rounds]
//     The whole check of a build with a vendor key: the query, the download
//     into the firmware folder, the signature fetched and checked, the file
//     flushed and renamed into place. Against "curl -o" with no flush, and
//     against "curl -o" followed by "sync" of the file. Medians of the rounds.
//
//   bench_download resume <file> <signature file> <public key line> <output folder>
//     The same check against a loopback server of our own that cuts the
//     first reply at 30 %, 60 % or 90 % of the file and then answers the
//     range: the bytes sent in all, against the file's size.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RawHttpServer.h"
#include "dmApplication/TApplicationData.h"
#include "platform/http/CurlHttpClientFactory.h"
#include "platform/posix/SteadyClock.h"
#include "platform/registry/XdgRegistryView.h"
#include "utils/Exception.h"

namespace {

namespace fs = std::filesystem;
using tarnwell::test::RawHttpServer;
using tarnwell::test::ScriptedReply;

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxRssKiB = 0;
  bool ok = false;
};

// The seams a run without a user needs: a dialog nobody sees, nothing to
// pump, no proxy, and a desktop that opens nothing.
class QuietDialog : public tarnwell::TaskDialog {
 public:
  using TaskDialog::TaskDialog;
  bool WindowExists() const override { return shown_; }
  void InvalidateWindow() override {}
  void SetDoubleBuffered(bool) override {}

 protected:
  void ShowWindow() override { shown_ = !Settings().Modal; }
  void EndWindow() override { shown_ = false; }
  void ProgressChanged() override {}
  void ExpandoLinesChanged() override {}
  void ContentChanged() override {}

 private:
  bool shown_ = false;
};

class QuietDialogs : public tarnwell::DialogFactory {
 public:
  std::unique_ptr<tarnwell::TaskDialog> CreateTaskDialog(tarnwell::TaskDialogSettings settings) override {
    return std::make_unique<QuietDialog>(std::move(settings));
  }
};

class NoPump : public tarnwell::MessagePump {
 public:
  void ProcessMessages() override {}
};

class NoProxy : public tarnwell::ProxySource {
 public:
  bool Query(tarnwell::InternetProxyInfo&) const override { return false; }
};

class NoDesktop : public tarnwell::ShellLauncher {
 public:
  void Open(const std::string&) noexcept override {}
};

// The clock without its sleeps: the half second for which the dialog shows a
// full bar, and the waits before retries, are for the user, not the transfer.
// No proxy: nobody is asked who they are, and nothing is remembered.
class NoSignIn : public tarnwell::ProxyCredentialPrompt, public tarnwell::ProxyCredentialStore {
 public:
  std::optional<tarnwell::ProxyCredentialsAnswer> Ask(const tarnwell::ProxyCredentialsRequest&) override {
    return std::nullopt;
  }
  void TellNotRemembered(const tarnwell::ProxyServerKey&, const std::string&) override {}
  std::optional<tarnwell::ProxyCredentials> Find(const tarnwell::ProxyServerKey&, bool) override {
    return std::nullopt;
  }
  void Save(const tarnwell::ProxyServerKey&, const tarnwell::ProxyCredentials&) override {}
  void Forget(const tarnwell::ProxyServerKey&) override {}
};

class NoPauses : public tarnwell::SteadyClock {
 public:
  void Sleep(std::uint32_t) override {}
};

// One check as the program makes it, with its firmware folder under
// dataHome; 0 when the file landed.
int CheckForUpdate(const std::string& serviceUrl, const std::string& publicKey, const fs::path& dataHome) {
  // Only an absolute data home counts; any other would send the folder to the user's own.
  ::setenv("XDG_DATA_HOME", fs::absolute(dataHome).c_str(), 1);
  QuietDialogs dialogs;
  NoPump pump;
  tarnwell::CurlHttpClientFactory http(tarnwell::HttpTimeLimitsFromEnvironment());
  NoDesktop shell;
  NoProxy proxy;
  tarnwell::XdgRegistryView registry;
  NoPauses clock;
  NoSignIn signIn;
  try {
    tarnwell::TApplicationData app(tarnwell::TApplicationSeams{dialogs, http, shell, proxy, registry, clock, pump,
                                                               signIn, signIn, serviceUrl, "",
                                                               tarnwell::ParseUpdateKey(publicKey)});
    app.CheckForUpdate();
    return app.DownloadComplete() ? 0 : 1;
  } catch (const tarnwell::Exception& error) {
    std::cerr << error.ClassName() << ": " << error.Message() << "\n";
    return 1;
  }
}

template <typename Child>
Measure InChild(Child child) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Measure measure;
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.maxRssKiB = usage.ru_maxrss;
  const auto cpu = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  measure.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
  measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measure;
}

// The downloaded firmware file under dataHome, or an empty path.
fs::path Downloaded(const fs::path& dataHome) {
  const fs::path files = dataHome / "Dolvin" / "Tarnwell Updater" / "Files";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(files, ec)) {
    if (entry.path().filename().string().front() != '.') return entry.path();
  }
  return {};
}

Measure Median(std::vector<Measure> runs) {
  Measure median;
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
  median.seconds = runs[runs.size() / 2].seconds;
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.cpuSeconds < b.cpuSeconds; });
  median.cpuSeconds = runs[runs.size() / 2].cpuSeconds;
  for (const auto& m : runs) median.maxRssKiB = std::max(median.maxRssKiB, m.maxRssKiB);
  return median;
}

int Verified(const std::string& serviceUrl, const std::string& fileUrl, const std::string& publicKey,
             const fs::path& folder, int rounds) {
  const fs::path dataHome = folder / "data";
  const fs::path curlFile = folder / "curl.bin";
  const std::string curlSynced = "curl -s -f -o '" + curlFile.string() + "' '" + fileUrl + "' && sync '" +
                                 curlFile.string() + "'";
  std::vector<Measure> runs[3];
  std::uintmax_t size = 0;
  const auto clean = [&] {
    fs::remove_all(dataHome);
    fs::remove(curlFile);
    // The next run starts with no writeback of this one pending.
    ::sync();
  };
  for (int round = 0; round < rounds; ++round) {
    clean();
    // Who goes first turns, so that none always meets another's leftovers.
    for (int k = 0; k < 3; ++k) {
      const int which = (k + round) % 3;
      Measure m;
      if (which == 0) {
        m = InChild([&] { return CheckForUpdate(serviceUrl, publicKey, dataHome); });
        const fs::path landed = Downloaded(dataHome);
        size = landed.empty() ? 0 : fs::file_size(landed);
        m.ok = m.ok && size > 0;
      } else if (which == 1) {
        m = InChild([&] {
          ::execlp("curl", "curl", "-s", "-f", "-o", curlFile.c_str(), fileUrl.c_str(), static_cast<char*>(nullptr));
          return 127;
        });
        m.ok = m.ok && fs::file_size(curlFile) == size;
      } else {
        m = InChild([&] {
          ::execl("/bin/sh", "sh", "-c", curlSynced.c_str(), static_cast<char*>(nullptr));
          return 127;
        });
      }
      if (!m.ok) {
        std::cerr << "run " << which << " of round " << round + 1 << " failed\n";
        return 1;
      }
      runs[which].push_back(m);
      clean();
    }
    std::printf("round %d: ours %.3f s (cpu %.3f s) %ld KiB, curl %.3f s (cpu %.3f s), curl+sync %.3f s\n", round + 1,
                runs[0].back().seconds, runs[0].back().cpuSeconds, runs[0].back().maxRssKiB, runs[1].back().seconds,
                runs[1].back().cpuSeconds, runs[2].back().seconds);
  }
  const Measure ours = Median(runs[0]);
  const Measure curl = Median(runs[1]);
  const Measure synced = Median(runs[2]);
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("size %.0f MiB, %d rounds (medians)\n", mib, rounds);
  std::printf("ours, verified and durable: %.3f s (%.0f MiB/s), cpu %.3f s, peak RSS %ld KiB\n", ours.seconds,
              mib / ours.seconds, ours.cpuSeconds, ours.maxRssKiB);
  std::printf("curl -o, no flush:          %.3f s, cpu %.3f s, peak RSS %ld KiB\n", curl.seconds, curl.cpuSeconds,
              curl.maxRssKiB);
  std::printf("curl -o, then sync:         %.3f s\n", synced.seconds);
  std::printf("ratio to curl -o: %.3f (cpu %.3f); to curl -o and sync: %.3f\n", ours.seconds / curl.seconds,
              ours.cpuSeconds / curl.cpuSeconds, ours.seconds / synced.seconds);
  return 0;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The file cut after fraction of it, then the rest from where a request asks;
// the query and the signature beside it.
RawHttpServer::Replier CuttingServer(const std::string& file, const std::string& signature, double fraction,
                                     const std::string& name, std::uint16_t& port) {
  return [&file, &signature, fraction, name, &port](std::size_t, const std::string& request) {
    const auto simple = [](const std::string& status, const std::string& body) {
      return tarnwell::test::SimpleReply(status, {"Content-Length: " + std::to_string(body.size())}, body);
    };
    if (request.rfind("GET /downloads/", 0) == 0) {
      return simple("HTTP/1.1 200 OK", "http://127.0.0.1:" + std::to_string(port) + "/" + name);
    }
    if (request.rfind("GET /" + name + ".minisig ", 0) == 0) return simple("HTTP/1.1 200 OK", signature);
    std::smatch range;
    const std::string head = request;
    std::string bytes;
    if (std::regex_search(head, range, std::regex("\r\nRange: bytes=([0-9]+)-\r\n"))) {
      const std::size_t from = std::stoul(range[1]);
      bytes = "HTTP/1.1 206 Partial Content\r\nETag: \"b1\"\r\nContent-Length: " + std::to_string(file.size() - from) +
              "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(file.size() - 1) + "/" +
              std::to_string(file.size()) + "\r\n\r\n" + file.substr(from);
    } else {
      const auto cut = static_cast<std::size_t>(static_cast<double>(file.size()) * fraction);
      bytes = "HTTP/1.1 200 OK\r\nETag: \"b1\"\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n" +
              file.substr(0, cut);
    }
    return ScriptedReply{{{bytes}}};
  };
}

int Resume(const fs::path& filePath, const fs::path& signaturePath, const std::string& publicKey,
           const fs::path& folder) {
  const std::string file = ReadAll(filePath);
  const std::string signature = ReadAll(signaturePath);
  const std::string name = filePath.filename().string();
  const double mib = static_cast<double>(file.size()) / (1 << 20);
  for (const double fraction : {0.3, 0.6, 0.9}) {
    fs::remove_all(folder / "data");
    std::uint16_t port = 0;
    RawHttpServer server(CuttingServer(file, signature, fraction, name, port));
    port = server.Port();
    const Measure m = InChild([&] {
      return CheckForUpdate(server.Url("/downloads/getfile.aspx?md5="), publicKey, folder / "data");
    });
    const fs::path landed = Downloaded(folder / "data");
    if (!m.ok || landed.empty() || ReadAll(landed) != file) {
      std::cerr << "the download cut at " << fraction * 100 << " % did not land whole\n";
      return 1;
    }
    // All bytes sent count, the query's and the signature's included.
    const std::uint64_t sent = server.BytesSent();
    // No memory figure: the child shares the server's copy of the file.
    std::printf("cut at %.0f %% of %.0f MiB: %llu bytes sent in all, %.3fx the file (%zu requests); %.3f s, cpu %.3f s\n",
                fraction * 100, mib, static_cast<unsigned long long>(sent),
                static_cast<double>(sent) / static_cast<double>(file.size()), server.Requests().size(), m.seconds,
                m.cpuSeconds);
  }
  fs::remove_all(folder / "data");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && args[0] == "verified") {
    return Verified(args[1], args[2], args[3], args[4], args.size() > 5 ? std::stoi(args[5]) : 3);
  }
  if (args.size() == 5 && args[0] == "resume") return Resume(args[1], args[2], args[3], args[4]);
  std::cerr << "usage: bench_download verified <service base URL> <file URL> <public key line> <folder> [rounds]\n"
               "       bench_download resume <file> <signature file> <public key line> <folder>\n";
  return 2;
}
