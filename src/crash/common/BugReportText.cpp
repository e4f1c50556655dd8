/*
 * Merges, replaces and splits the reports in a bug report file purely as text, with no file
 * access. SplitBugReports cuts the text at empty lines, and both MergeBugReport and
 * ReplaceBugReport build the new text from its pieces, ending each report with an empty line
 * again. Whether a new report repeats an earlier one is decided by an Identity read from the
 * report's header lines, so reports without readable checksums are never merged.
 */
#include "crash/common/BugReportText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <limits>
#include <numeric>
#include <optional>

#include "crash/common/ReportLayout.h"

namespace tarnwell {

namespace {

struct Identity {
  bool freeze = false;
  std::array<std::uint32_t, 3> checksums{};
  std::optional<std::string> exceptionClass;
  std::optional<std::string> exceptionMessage;
};

// A header item with its indented further lines: a message may span lines.
std::optional<std::string> WholeItem(std::string_view report, std::string_view label) {
  // Further lines of an item start at the column where values begin, so less indentation means the
  // next item.
  const std::string indent(reportlayout::kLabelWidth + 2, ' ');
  std::optional<std::string> item;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = std::min(report.find('\n', start), report.size());
    const std::string_view line = report.substr(start, end - start);
    start = end + 1;
    // A line starting with "-- " ends the header; text in later sections must not pass for an
    // item.
    if (line.starts_with("-- ")) break;
    if (item) {
      if (!line.starts_with(indent)) break;
      *item += '\n';
      *item += line;
    } else if (reportlayout::HeaderValue(line, label)) {
      item = std::string(line);
    }
  }
  return item;
}

std::optional<Identity> IdentityOf(const std::string& report) {
  // Without valid checksums there is no identity, and the report is kept as it is and matches
  // nothing.
  const auto checksumText = reportlayout::HeaderValue(report, reportlayout::kChecksums);
  if (!checksumText) return std::nullopt;
  const auto checksums = reportlayout::ParseChecksums(*checksumText);
  if (!checksums) return std::nullopt;
  return Identity{reportlayout::HeaderValue(report, reportlayout::kFreeze).has_value(), *checksums,
                  WholeItem(report, reportlayout::kExceptionClass),
                  WholeItem(report, reportlayout::kExceptionMessage)};
}

bool Repeats(const Identity& a, const Identity& b) {
  if (a.freeze != b.freeze) return false;
  // With checksums A, B, C against A, B, D, two freezes differ, while two exceptions can still
  // match, as the third checksum also covers the other threads.
  if (a.freeze) return a.checksums == b.checksums;                              // DupFreezeDef 2
  // Failures found without a throw of their own may share the reporting
  // stack, so the checksums alone would merge different failures.
  return a.checksums[0] == b.checksums[0] && a.checksums[1] == b.checksums[1] &&  // DupExceptDef 1
         a.exceptionClass == b.exceptionClass && a.exceptionMessage == b.exceptionMessage;
}

// How often the report was seen: a positive decimal number. Anything else in
// its place (an edited or damaged file) counts as once, so that a repeat never
// shows fewer than two.
std::uint64_t CountOf(const std::string& report) {
  const auto text = reportlayout::HeaderValue(report, reportlayout::kCount);
  if (!text || text->empty() || text->front() == '0') return 1;
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
  // The whole text must be a number that fits: "12" gives 12, while "12x" and a value beyond 64
  // bits give 1.
  if (error != std::errc() || end != text->data() + text->size()) return 1;
  return count;
}

std::uint64_t CountedOnceMore(std::uint64_t count) {
  // Stays at the maximum, since adding one would wrap round to 0.
  return count == std::numeric_limits<std::uint64_t>::max() ? count : count + 1;
}

}  // namespace

MergedBugReports MergeBugReport(const std::string& fileText, const std::string& report, std::uint64_t sizeLimit) {
  std::string added = report;
  std::deque<std::string> kept;
  const auto identity = IdentityOf(report);
  for (std::string& earlier : SplitBugReports(fileText)) {
    const auto earlierIdentity = IdentityOf(earlier);
    if (identity && earlierIdentity && Repeats(*identity, *earlierIdentity)) {
      // The earlier report is left out of kept and only its count lives on: a count of 4 becomes 5
      // in the new report. If several match, the last one's count is used.
      added =
          reportlayout::WithHeaderValue(added, reportlayout::kCount, std::to_string(CountedOnceMore(CountOf(earlier))));
      continue;
    }
    kept.push_back(std::move(earlier));
  }
  // The 2 stands for the two newlines written after each report, so total is the exact length of
  // the new text.
  const auto stored = [](const std::string& r) { return static_cast<std::uint64_t>(r.size() + 2); };
  std::uint64_t total = std::accumulate(kept.begin(), kept.end(), stored(added),
                                        [&](std::uint64_t sum, const std::string& r) { return sum + stored(r); });
  // Drops from the front, where the oldest are. With stored sizes 100 and 50, a new report of 100
  // and a limit of 200, the total of 250 falls to 150 after one drop.
  while (total > sizeLimit && !kept.empty()) {
    total -= stored(kept.front());
    kept.pop_front();
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(total));
  for (const std::string& r : kept) text += r + "\n\n";
  text += added + "\n\n";
  return {std::move(text), std::move(added)};
}

std::string ReplaceBugReport(const std::string& fileText, const std::string& previous, const std::string& updated) {
  std::string text;
  bool replaced = false;
  for (const std::string& report : SplitBugReports(fileText)) {
    // Only the first match is replaced; a second identical report stays as it is.
    const bool isPrevious = !replaced && SameReport(report, previous);
    replaced = replaced || isPrevious;
    text += (isPrevious ? updated : report) + "\n\n";
  }
  // Trimmed away meanwhile by another failure: the update still lands.
  if (!replaced) text += updated + "\n\n";
  return text;
}

// Splitting removes the newlines that end a report, so a caller's copy that still has them must
// compare equal.
bool SameReport(std::string_view a, std::string_view b) {
  while (a.ends_with('\n')) a.remove_suffix(1);
  while (b.ends_with('\n')) b.remove_suffix(1);
  return a == b;
}

std::vector<std::string> SplitBugReports(const std::string& fileText) {
  std::vector<std::string> reports;
  std::size_t start = 0;
  while (start < fileText.size()) {
    std::size_t end = fileText.find("\n\n", start);
    // The last report may lack its empty line; it then runs to the end of the text.
    if (end == std::string::npos) end = fileText.size();
    std::string report = fileText.substr(start, end - start);
    while (!report.empty() && report.front() == '\n') report.erase(0, 1);
    // Longer runs of newlines leave empty pieces or leading newlines: "A", three newlines and "B"
    // still give just A and B.
    if (!report.empty()) reports.push_back(std::move(report));
    start = end + 2;
  }
  return reports;
}

}  // namespace tarnwell
