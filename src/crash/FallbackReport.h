#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crash/common/BugReportFile.h"

namespace tarnwell {

// The program's own minimal report, for when the handler process could not
// be started or has died: the failure's class and message and the failing
// thread's stack, symbolised as far as the dynamic linker can.
class FallbackReport {
 public:
  FallbackReport(std::vector<std::filesystem::path> folders, std::string programPath);

  // Builds and saves the minimal report under the full file rules. For
  // exceptions, std::terminate and freezes; not from a signal handler.
  std::optional<SavedBugReport> Save(const std::string& className, const std::string& message, bool freeze,
                                     const std::vector<std::uint64_t>& frames) const;

  // Appends a minimal report of a fatal signal to the first folder that takes
  // it: plain append under the folder's lock, no merging or trimming, because
  // a signal handler cannot allocate. Async-signal-safe, except that the
  // stack comes from backtrace(), which start-up has loaded beforehand.
  void AppendForSignal(const char* signalName, const char* message) const noexcept;

 private:
  std::vector<std::filesystem::path> folders_;
  std::string programPath_;
  // The same paths as fixed text, for the signal handler.
  std::array<std::array<char, PATH_MAX>, 2> signalFolders_{};
  std::array<char, PATH_MAX> signalProgram_{};
};

// The text of a minimal report (exposed for tests).
std::string MinimalReportText(const std::string& programPath, const std::string& className, const std::string& message,
                              bool freeze, const std::vector<std::uint64_t>& frames);

}  // namespace tarnwell
