// The bug report file on Windows: its own locking and replacing around the
// shared merge rules, against the real file system under wine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "crash/common/BugReportFile.h"
#include "crash/common/BugReportText.h"
#include "crash/common/ReportLayout.h"

namespace tarnwell {
namespace {

namespace layout = reportlayout;

// Builds a report with the headers that MessagesAndCounts reads back, the checksums and a stack
// section. stackLines serves to set the size: each line adds 49 bytes, so 400 of them come to
// 19,600.
std::string ReportOf(const std::string& message, std::array<std::uint32_t, 3> checksums, std::size_t stackLines = 3) {
  std::string report = layout::HeaderLine(layout::kExceptionClass, "EXCEPTION_ACCESS_VIOLATION");
  report += layout::HeaderLine(layout::kExceptionMessage, message);
  report += layout::HeaderLine(layout::kCount, "1");
  report += layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(checksums));
  report += layout::SectionLine("call stacks", "all threads");
  for (std::size_t i = 0; i < stackLines; ++i) report += "  0x0000000140001000  TarnwellUpdater.exe+0x1000\n";
  // Drops the last line feed, so the report ends in text; this counts on stackLines being at least
  // 1.
  report.pop_back();
  return report;
}

// Gives one "message xcount" entry per report in file order, so comparing the result also checks
// which report comes first. A missing header shows as "?" and fails the comparison visibly.
std::vector<std::string> MessagesAndCounts(const std::filesystem::path& file) {
  std::vector<std::string> found;
  for (const std::string& report : SplitBugReports(test::ReadFile(file))) {
    found.push_back(layout::HeaderValue(report, layout::kExceptionMessage).value_or("?") + " x" +
                    layout::HeaderValue(report, layout::kCount).value_or("?"));
  }
  return found;
}

TEST(BugReportFileTest, RepeatsMergeAndTheFileStaysUnderItsLimit) {
  const std::string a = ReportOf("A", {1, 2, 3});
  const std::string b = ReportOf("B", {4, 5, 6});
  const std::string c = ReportOf("C", {7, 8, 9});
  // Room for two reports of this size with two extra bytes each, so that saving a third has to
  // push out the oldest.
  const std::uint64_t twoReports = 2 * (a.size() + 2);
  struct Case {
    const char* name;
    std::vector<std::string> saves;
    std::uint64_t limit;
    std::vector<std::string> expected;
    bool withinLimit;
  };
  // In the first case the third save takes A from before B and puts it last with count 2, and the
  // fourth raises it to 3: hence B x1, then A x3.
  const Case cases[] = {
      {"a repeat replaces the earlier one with its count raised", {a, b, a, a}, 512000, {"B x1", "A x3"}, true},
      {"beyond the limit the oldest go first", {a, b, c}, twoReports, {"B x1", "C x1"}, true},
      {"a report larger than the limit stays alone",
       {a, ReportOf("Big", {4, 5, 6}, 400)},
       twoReports,
       {"Big x1"},
       false},
  };
  for (const Case& fileCase : cases) {
    SCOPED_TRACE(fileCase.name);
    // A new folder for each case, since reports left by one case would count in the next.
    const test::TempDir dir;
    for (const std::string& report : fileCase.saves)
      ASSERT_TRUE(SaveBugReport({dir.Path()}, "bugreport.txt", report, fileCase.limit));
    EXPECT_EQ(MessagesAndCounts(dir.Path() / "bugreport.txt"), fileCase.expected);
    if (fileCase.withinLimit) {
      EXPECT_LE(std::filesystem::file_size(dir.Path() / "bugreport.txt"), fileCase.limit);
    }
    // No temporary file may stay beside the report once the saves are done.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bugreport.txt.tmp"));
  }
}

TEST(BugReportFileTest, AFolderThatCannotTakeTheFileFallsBackToTheNext) {
  const test::TempDir dir;
  // A file where the first folder should be: it cannot be created or written.
  const std::filesystem::path blocked = dir.WriteFile("blocked");
  // The test does not create this folder, so the save has to.
  const std::filesystem::path perUser = dir.Path() / "per-user";
  const auto saved = SaveBugReport({blocked, perUser}, "bugreport.txt", ReportOf("A", {1, 2, 3}), 512000);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->file, perUser / "bugreport.txt");
  EXPECT_EQ(MessagesAndCounts(perUser / "bugreport.txt"), std::vector<std::string>{"A x1"});
}

}  // namespace
}  // namespace tarnwell
