// Fingerprints one file the way the update check does and reports the time
// it took and the process's peak resident memory.
//
//   bench_fingerprint FILE
//   prints: <fingerprint> <seconds> <peak KiB>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "dmApplication/Fingerprint.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const std::string fingerprint = tarnwell::FirmwareFingerprint(argv[1]);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %.3f %ld\n", fingerprint.c_str(), seconds.count(), usage.ru_maxrss);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
