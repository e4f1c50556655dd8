/*
 * Builds crash reports inside the failing process, along two separate paths. Save formats the text
 * with MinimalReportText, which allocates freely, and hands it to SaveBugReport. AppendForSignal
 * runs in a signal handler, so it uses a fixed buffer and reads the paths that the constructor
 * copied into fixed arrays beforehand. Both use the same file name and share the labels of their
 * header lines.
 */
#include "crash/FallbackReport.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "crash/SignalSafeText.h"
#include "crash/common/CallStackChecksums.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/Demangle.h"
#include "crash/common/ReportLayout.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

// UTC date and time of a time_t without gmtime (which is not async-signal-safe).
void AddUtcDateTime(SignalText& text, std::time_t now) noexcept {
  const std::int64_t seconds = now;
  std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  days += 719468;
  // The calculation counts in eras of 400 years, 146097 days each, with years that start on 1
  // March, so that a leap day falls at the end of a year. For time 0, days is 719468, which gives
  // era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306.
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year. For
  // time 0, mp 10 gives month 1, and 369 + 1600 + 1 gives 1970.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  text.AddNumber(static_cast<std::uint64_t>(year), 4);
  text.Add("-");
  text.AddNumber(static_cast<std::uint64_t>(month), 2);
  text.Add("-");
  text.AddNumber(static_cast<std::uint64_t>(day), 2);
  text.Add(" ");
  text.AddNumber(static_cast<std::uint64_t>(rest / 3600), 2);
  text.Add(":");
  text.AddNumber(static_cast<std::uint64_t>(rest / 60 % 60), 2);
  text.Add(":");
  text.AddNumber(static_cast<std::uint64_t>(rest % 60), 2);
  text.Add(" UTC");
}

template <std::size_t N>
void CopyPath(std::array<char, N>& field, const std::string& text) {
  // A path that does not fit with its terminator leaves the field empty instead of cut to a
  // different path. AppendForSignal skips an empty folder.
  if (text.size() + 1 > N) return;
  std::copy(text.begin(), text.end(), field.begin());
  field[text.size()] = '\0';
}

}  // namespace

std::string MinimalReportText(const std::string& programPath, const std::string& className, const std::string& message,
                              bool freeze, const std::vector<std::uint64_t>& frames) {
  namespace layout = reportlayout;
  std::string stack;
  std::vector<std::string> keys;
  for (const std::uint64_t address : frames) {
    // Return addresses: the call lies one byte before.
    const auto* where = reinterpret_cast<const void*>(address - 1);
    Dl_info info{};
    char line[64];
    std::snprintf(line, sizeof line, "  0x%016llx ", static_cast<unsigned long long>(address));
    stack += line;
    if (::dladdr(where, &info) != 0 && info.dli_fname != nullptr) {
      // The offset from the module's load base stays the same when the module is loaded elsewhere:
      // 0x7f0000001234 in a module at 0x7f0000000000 gives 0x1234. Checksums made from raw
      // addresses would change with the load address.
      keys.push_back(FrameKey(info.dli_fname, address - reinterpret_cast<std::uint64_t>(info.dli_fbase)));
      stack += std::filesystem::path(info.dli_fname).filename().string();
      if (info.dli_sname != nullptr) stack += "  " + Demangled(info.dli_sname);
    } else {
      // Without a module there is no base to subtract, so the key takes the address itself.
      keys.push_back(FrameKey("?", address));
      stack += "?";
    }
    stack += '\n';
  }
  std::string report = layout::HeaderLine(layout::kDateTime, layout::LocalDateTime());
  report += layout::HeaderLine(layout::kProgram, programPath);
  report += layout::HeaderLine(layout::kVersion, TARNWELL_VERSION);
  if (freeze) {
    report += layout::HeaderLine(layout::kFreeze, crashsettings::FrozenMsg);
  } else {
    report += layout::HeaderLine(layout::kExceptionClass, className);
    report += layout::HeaderLine(layout::kExceptionMessage, message);
  }
  report += layout::HeaderLine(layout::kCount, "1");
  report += layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(CallStackChecksums(keys, {})));
  report += layout::SectionLine("call stack of the failing thread, as the program saw it");
  report += stack;
  // With at least one frame, this drops the line break after the last one.
  report.pop_back();
  return SafeText(report);
}

FallbackReport::FallbackReport(std::vector<std::filesystem::path> folders, std::string programPath)
    : folders_(std::move(folders)), programPath_(std::move(programPath)) {
  // Folders beyond the size of signalFolders_ serve Save only.
  for (std::size_t i = 0; i < folders_.size() && i < signalFolders_.size(); ++i) {
    CopyPath(signalFolders_[i], folders_[i].string());
  }
  CopyPath(signalProgram_, programPath_);
}

std::optional<SavedBugReport> FallbackReport::Save(const std::string& className, const std::string& message,
                                                   bool freeze, const std::vector<std::uint64_t>& frames) const {
  return SaveBugReport(folders_, std::string(crashsettings::BugRepFile),
                       MinimalReportText(programPath_, className, message, freeze, frames),
                       crashsettings::BugRepFileSize);
}

void FallbackReport::AppendForSignal(const char* signalName, const char* message) const noexcept {
  namespace layout = reportlayout;
  SignalText text;
  text.AddLabel(layout::kDateTime);
  AddUtcDateTime(text, std::time(nullptr));
  text.Add("\n");
  text.AddLabel(layout::kProgram);
  text.Add(signalProgram_.data());
  text.Add("\n");
  text.AddLabel(layout::kExceptionClass);
  text.Add(signalName);
  text.Add("\n");
  text.AddLabel(layout::kExceptionMessage);
  text.Add(message);
  text.Add("\n");
  text.AddLabel(layout::kCount);
  text.Add("1\n-- call stack of the failing thread, as the program saw it --\n");
  void* frames[64];
  // Taken once, before the loop, so whichever folder is used gets the same frames. Deeper stacks
  // are cut at 64.
  const int count = ::backtrace(frames, 64);

  for (const auto& folder : signalFolders_) {
    if (folder[0] == '\0') continue;
    // The lock is held on the folder itself and ends when dir is closed. Header and stack lines
    // are separate writes, and the lock keeps them together among writers that take it too.
    const int dir = ::open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    ::flock(dir, LOCK_EX);
    const int fd =
        ::openat(dir, crashsettings::BugRepFile.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      text.WriteTo(fd);
      ::backtrace_symbols_fd(frames, count, fd);
      if (::write(fd, "\n", 1) < 0) {
        // Nothing more can be done from here.
      }
      ::close(fd);
    }
    ::close(dir);
    // The first folder where the file opens ends the search, even if a write to it failed.
    if (fd >= 0) return;
  }
}

}  // namespace tarnwell
