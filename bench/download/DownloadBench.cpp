// Downloads one URL into a file with CurlHttpClient and with the curl
// command-line tool, each in a child process of its own, and prints the time
// and the peak resident memory of each and their ratio.
//
//   bench_download <url> <output folder> [rounds]
//
// Each round runs both, one after the other; medians are reported.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/http/CurlHttpClient.h"
#include "platform/TemporaryDownload.h"
#include "utils/Exception.h"

namespace {

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxRssKiB = 0;
  bool ok = false;
};

// The progress handler's cheap path: a mode test, a tick reading, a comparison.
int DownloadWithClient(const std::string& url, const std::string& path) {
  tarnwell::CurlHttpClient client;
  std::uint32_t lastRefresh = 0;
  std::int64_t refreshes = 0;
  const auto ticks = [] {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
  client.OnWorkBegin = [&](tarnwell::HttpClient&, tarnwell::TWorkMode, std::int64_t) { lastRefresh = ticks(); };
  client.OnWork = [&](tarnwell::HttpClient&, tarnwell::TWorkMode mode, std::int64_t) {
    if (mode != tarnwell::TWorkMode::wmRead) return;
    const std::uint32_t now = ticks();
    if (now - lastRefresh >= 1000) {
      lastRefresh = now;
      ++refreshes;
    }
  };
  client.OnWorkEnd = [&](tarnwell::HttpClient&, tarnwell::TWorkMode) {};
  try {
    // As the program does it: a hidden file beside the target, flushed and
    // renamed over it once complete.
    const std::filesystem::path target(path);
    auto file = tarnwell::TemporaryDownload::Create(target.parent_path().string() + "/", path);
    client.Get(url, file);
    file.Commit();
  } catch (const tarnwell::Exception& error) {
    std::cerr << error.ClassName() << ": " << error.Message() << "\n";
    return 1;
  }
  return refreshes >= 0 ? 0 : 1;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_download <url> <output folder> [rounds]\n";
    return 2;
  }
  const std::string url = argv[1];
  const std::filesystem::path folder = argv[2];
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 2;
  const std::string ours = (folder / "client.bin").string();
  const std::string theirs = (folder / "curl.bin").string();

  std::vector<Measure> runs[2];
  std::uintmax_t size = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto runClient = [&] {
      const Measure m = InChild([&] { return DownloadWithClient(url, ours); });
      size = std::filesystem::exists(ours) ? std::filesystem::file_size(ours) : 0;
      std::filesystem::remove(ours);
      ::sync();  // the next download starts with no writeback of this one pending
      return m;
    };
    std::uintmax_t curlSize = 0;
    const auto runCurl = [&] {
      const Measure m = InChild([&] {
        ::execlp("curl", "curl", "-s", "-f", "-o", theirs.c_str(), url.c_str(), static_cast<char*>(nullptr));
        return 127;
      });
      curlSize = std::filesystem::exists(theirs) ? std::filesystem::file_size(theirs) : 0;
      std::filesystem::remove(theirs);
      ::sync();
      return m;
    };
    // Alternate who goes first, so that neither always meets the other's writeback.
    Measure client;
    Measure curl;
    if (round % 2 == 0) {
      client = runClient();
      curl = runCurl();
    } else {
      curl = runCurl();
      client = runClient();
    }
    if (!client.ok || !curl.ok || curlSize != size) {
      std::cerr << "a download failed (client " << client.ok << ", curl " << curl.ok << ", sizes " << size << "/"
                << curlSize << ")\n";
      return 1;
    }
    std::printf("round %d: client %.3f s (cpu %.3f s) %ld KiB, curl %.3f s (cpu %.3f s) %ld KiB\n", round + 1,
                client.seconds, client.cpuSeconds, client.maxRssKiB, curl.seconds, curl.cpuSeconds, curl.maxRssKiB);
    runs[0].push_back(client);
    runs[1].push_back(curl);
  }
  // Medians: the machine may be shared, so single rounds are noisy.
  Measure median[2];
  for (int i = 0; i < 2; ++i) {
    auto& r = runs[i];
    std::sort(r.begin(), r.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    median[i].seconds = r[r.size() / 2].seconds;
    std::sort(r.begin(), r.end(), [](const Measure& a, const Measure& b) { return a.cpuSeconds < b.cpuSeconds; });
    median[i].cpuSeconds = r[r.size() / 2].cpuSeconds;
    for (const auto& m : r) median[i].maxRssKiB = std::max(median[i].maxRssKiB, m.maxRssKiB);
  }
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("size %.0f MiB, %d rounds\n", mib, rounds);
  const char* names[2] = {"client", "curl  "};
  for (int i = 0; i < 2; ++i) {
    std::printf("%s: median %.3f s (%.0f MiB/s), median cpu %.3f s, peak RSS %ld KiB\n", names[i], median[i].seconds,
                mib / median[i].seconds, median[i].cpuSeconds, median[i].maxRssKiB);
  }
  std::printf("time ratio client/curl (medians): wall %.3f, cpu %.3f\n", median[0].seconds / median[1].seconds,
              median[0].cpuSeconds / median[1].cpuSeconds);
  return 0;
}
