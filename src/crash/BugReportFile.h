#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct SavedBugReport {
  std::filesystem::path file;  // where it landed
  std::string report;          // as written, its count raised for a repeat
};

// Adds a report (laid out as in ReportLayout.h, with its count and checksums)
// to the bug report file in the first of folders that can be written. A
// folder that does not exist yet is created. Under a lock on the folder:
//  - an earlier report that the new one repeats (exceptions: the first two
//    checksums agree; freezes: all three) is taken out, and the new one gets
//    that report's count plus one;
//  - the oldest reports are dropped while the file would otherwise grow
//    beyond sizeLimit (a new report larger than that is kept alone);
//  - the new report goes last, followed by an empty line;
//  - the whole is written beside the file and renamed over it, so a reader
//    never sees half a file and a second writer waits for the first.
// nullopt when no folder could take the file. Never throws, prints nothing.
std::optional<SavedBugReport> SaveBugReport(const std::vector<std::filesystem::path>& folders,
                                            const std::string& fileName, const std::string& report,
                                            std::uint64_t sizeLimit);

// Replaces the report previous in file by updated, in place, under the same
// lock and by the same rename; its count stays. When the file no longer
// holds previous, updated goes last. False when the file cannot be written.
bool UpdateBugReport(const std::filesystem::path& file, const std::string& previous, const std::string& updated);

// Whether two reports are the same text, whatever newlines end them.
bool SameReport(std::string_view a, std::string_view b);

// The reports in a bug report file's text, oldest first.
std::vector<std::string> SplitBugReports(const std::string& fileText);

}  // namespace tarnwell
