#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The text rules of the bug report file, apart from how each platform locks
// and replaces it (BugReportFile.h).

struct MergedBugReports {
  std::string fileText;  // the whole new file
  std::string added;     // the new report as written, its count raised for a repeat
};

// The file's text with report added last, followed by an empty line: an
// earlier report that it repeats (exceptions: the first two checksums, the
// class and the message agree; freezes: all three checksums) is taken out and the new one gets that report's count
// plus one; the oldest reports are dropped while the file would otherwise
// grow beyond sizeLimit (a new report larger than that is kept alone).
MergedBugReports MergeBugReport(const std::string& fileText, const std::string& report, std::uint64_t sizeLimit);

// The file's text with the report previous replaced by updated; when the
// file no longer holds previous, updated goes last.
std::string ReplaceBugReport(const std::string& fileText, const std::string& previous, const std::string& updated);

// Whether two reports are the same text, whatever newlines end them.
bool SameReport(std::string_view a, std::string_view b);

// The reports in a bug report file's text, oldest first.
std::vector<std::string> SplitBugReports(const std::string& fileText);

}  // namespace tarnwell
