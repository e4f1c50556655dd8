#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crash/common/BugReportText.h"

namespace tarnwell {

struct SavedBugReport {
  std::filesystem::path file;  // where it landed
  std::string report;          // as written, its count raised for a repeat
};

// Adds a report (laid out as in ReportLayout.h, with its count and checksums)
// to the bug report file in the first of folders that can be written. A
// folder that does not exist yet is created. Under a lock on the folder the
// file's text is merged as MergeBugReport says, written beside the file and
// renamed over it, so a reader never sees half a file and a second writer
// waits for the first.
// nullopt when no folder could take the file. Never throws, prints nothing.
std::optional<SavedBugReport> SaveBugReport(const std::vector<std::filesystem::path>& folders,
                                            const std::string& fileName, const std::string& report,
                                            std::uint64_t sizeLimit);

// Replaces the report previous in file by updated, in place, under the same
// lock and by the same rename; its count stays. When the file no longer
// holds previous, updated goes last. False when the file cannot be written.
bool UpdateBugReport(const std::filesystem::path& file, const std::string& previous, const std::string& updated);

}  // namespace tarnwell
