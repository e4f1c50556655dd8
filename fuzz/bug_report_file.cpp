// The bug report file: its split into reports, the merge of a new report,
// the header lookup and the checksums. The input is the file's text, then a
// zero byte and a new report.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "crash/common/BugReportText.h"
#include "crash/common/ReportLayout.h"

namespace layout = tarnwell::reportlayout;
using tarnwell::SameReport;
using tarnwell::SplitBugReports;
using tarnwell::fuzz::Require;

namespace {

std::string Joined(const std::vector<std::string>& reports) {
  std::string text;
  for (const std::string& report : reports) text += report + "\n\n";
  return text;
}

bool SameReports(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameReport(a[i], b[i])) return false;
  }
  return true;
}

void CheckHeader(const std::string& report) {
  for (const std::string_view label : {layout::kChecksums, layout::kCount, layout::kExceptionClass}) {
    const auto value = layout::HeaderValue(report, label);
    if (!value) continue;
    Require(value->find('\n') == std::string::npos, "a header value is one line");
    Require(layout::HeaderValue(layout::WithHeaderValue(report, label, "x"), label) == "x", "a value replaced");
  }
  if (const auto text = layout::HeaderValue(report, layout::kChecksums)) {
    if (const auto checksums = layout::ParseChecksums(*text)) {
      Require(layout::ParseChecksums(layout::FormatChecksums(*checksums)) == checksums, "checksums round trip");
    }
  }
}

std::optional<std::array<std::uint32_t, 3>> ChecksumsOf(const std::string& report) {
  const auto text = layout::HeaderValue(report, layout::kChecksums);
  return text ? layout::ParseChecksums(*text) : std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = tarnwell::fuzz::Bytes(data, size);
  const auto zero = input.find('\0');
  const std::string fileText(input.substr(0, zero));
  const std::string report(zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1));

  const std::vector<std::string> reports = SplitBugReports(fileText);
  for (const std::string& r : reports) {
    Require(!r.empty() && r.front() != '\n' && r.find("\n\n") == std::string::npos, "one report each");
    CheckHeader(r);
  }
  Require(SameReports(SplitBugReports(Joined(reports)), reports), "split and join keep every report");

  // Only a report as the handler writes it is added.
  const auto alone = SplitBugReports(report);
  if (alone.size() != 1 || alone.front() != report) return 0;

  const auto merged = tarnwell::MergeBugReport(fileText, report, std::uint64_t{1} << 30);
  const std::vector<std::string> after = SplitBugReports(merged.fileText);
  Require(!after.empty() && SameReport(after.back(), merged.added), "the new report goes last");
  // Each earlier report stays, in order, unless the new one repeats it.
  std::size_t next = 0;
  const auto identity = ChecksumsOf(report);
  for (const std::string& earlier : reports) {
    if (next + 1 < after.size() && SameReport(after[next], earlier)) {
      ++next;
      continue;
    }
    Require(identity && ChecksumsOf(earlier) && (*ChecksumsOf(earlier))[0] == (*identity)[0],
            "only a repeat of the new report is taken out");
  }
  Require(next + 1 == after.size(), "nothing else is in the file");
  // A repeat counts up from the report it replaces, whatever that one said.
  if (merged.added != report) {
    const auto count = layout::HeaderValue(merged.added, layout::kCount);
    Require(count && !count->empty() && count->find_first_not_of("0123456789") == std::string::npos &&
                count->front() != '0' && *count != "1",
            "a repeat's count is a number above one");
  }

  // A size limit drops the oldest first, and the new report always stays.
  const auto trimmed = tarnwell::MergeBugReport(fileText, report, fileText.size() / 2);
  const std::vector<std::string> kept = SplitBugReports(trimmed.fileText);
  Require(!kept.empty() && SameReport(kept.back(), trimmed.added), "the new report stays");
  Require(kept.size() == 1 || trimmed.fileText.size() <= fileText.size() / 2, "within the limit");

  const std::string replaced = tarnwell::ReplaceBugReport(fileText, reports.empty() ? report : reports.front(), report);
  Require(replaced.find(report) != std::string::npos, "the update lands");
  return 0;
}
