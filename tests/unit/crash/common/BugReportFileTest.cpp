// The bug report file: append, merge repeats, trim, fall back, concurrency.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "crash/common/BugReportFile.h"
#include "crash/common/ReportLayout.h"

namespace tarnwell {
namespace {

namespace layout = reportlayout;
using Checksums = std::array<std::uint32_t, 3>;

struct Sample {
  std::string message;
  Checksums checksums;
  bool freeze = false;
  std::size_t stackLines = 3;
};

std::string ReportOf(const Sample& s) {
  std::string report = layout::HeaderLine(layout::kDateTime, "2026-01-01 00:00:00 +0000");
  if (s.freeze) {
    report += layout::HeaderLine(layout::kFreeze, s.message);
  } else {
    report += layout::HeaderLine(layout::kExceptionClass, "ESample");
    report += layout::HeaderLine(layout::kExceptionMessage, s.message);
  }
  report += layout::HeaderLine(layout::kCount, "1");
  report += layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(s.checksums));
  report += layout::SectionLine("call stacks", "all threads");
  for (std::size_t i = 0; i < s.stackLines; ++i)
    report += "  0x0000000000401000  sample  frame " + std::to_string(i) + "\n";
  report.pop_back();
  return report;
}

// What the file holds: each report's message (or freeze text) and count.
std::vector<std::pair<std::string, std::string>> Contents(const std::filesystem::path& file) {
  std::vector<std::pair<std::string, std::string>> contents;
  for (const std::string& report : SplitBugReports(test::ReadFile(file))) {
    const auto message = layout::HeaderValue(report, layout::kExceptionMessage);
    const auto freeze = layout::HeaderValue(report, layout::kFreeze);
    contents.emplace_back(message ? *message : freeze.value_or("?"),
                          layout::HeaderValue(report, layout::kCount).value_or("?"));
  }
  return contents;
}

std::optional<SavedBugReport> Save(const std::vector<std::filesystem::path>& folders, const Sample& s,
                                   std::uint64_t limit = 512000) {
  return SaveBugReport(folders, "bugreport.txt", ReportOf(s), limit);
}

struct FileCase {
  const char* name;
  std::vector<Sample> saves;  // one run each, in order
  std::uint64_t limit;
  std::vector<std::pair<std::string, std::string>> expected;
};

TEST(BugReportFileTest, AppendsMergesRepeatsAndTrims) {
  const Sample a{"A", {1, 2, 3}};
  const Sample b{"B", {4, 5, 6}};
  const Sample c{"C", {7, 8, 9}};
  // Measured, so the limit cases hold two of these reports and no more.
  const std::uint64_t stored = ReportOf(a).size() + 2;
  const FileCase cases[] = {
      {"appended in order", {a, b}, 512000, {{"A", "1"}, {"B", "1"}}},
      {"a repeat replaces the earlier report, count raised each run", {a, b, a, a}, 512000, {{"B", "1"}, {"A", "3"}}},
      {"exceptions agree on the first two checksums only", {a, {"A'", {1, 2, 99}}}, 512000, {{"A'", "2"}}},
      {"exceptions differing in the second checksum are two",
       {a, {"A2", {1, 99, 3}}},
       512000,
       {{"A", "1"}, {"A2", "1"}}},
      {"freezes must agree on all three",
       {{"F", {1, 2, 3}, true}, {"F", {1, 2, 4}, true}, {"F", {1, 2, 3}, true}},
       512000,
       {{"F", "1"}, {"F", "2"}}},
      {"a freeze never repeats an exception", {a, {"F", {1, 2, 3}, true}}, 512000, {{"A", "1"}, {"F", "1"}}},
      {"beyond the limit the oldest go first", {a, b, c}, 2 * stored, {{"B", "1"}, {"C", "1"}}},
      {"at the limit exactly nothing goes", {a, b}, 2 * stored, {{"A", "1"}, {"B", "1"}}},
      {"one byte short of it the oldest goes", {a, b}, 2 * stored - 1, {{"B", "1"}}},
      {"a report larger than the limit stays alone", {a, {"Big", {4, 5, 6}, false, 400}}, 2 * stored, {{"Big", "1"}}},
      {"a message with empty lines stays one report",
       {{"line one\n\nline three", {1, 1, 1}}, b},
       512000,
       {{"line one", "1"}, {"B", "1"}}},
  };
  for (const FileCase& fileCase : cases) {
    SCOPED_TRACE(fileCase.name);
    const test::TempDir dir;
    for (const Sample& s : fileCase.saves) ASSERT_TRUE(Save({dir.Path()}, s, fileCase.limit));
    auto contents = Contents(dir.Path() / "bugreport.txt");
    // A multi-line message reads back as its first line plus indented ones.
    for (auto& [message, count] : contents) message = message.substr(0, message.find('\n'));
    EXPECT_EQ(contents, fileCase.expected);
  }
}

TEST(BugReportFileTest, EachReportIsFollowedByAnEmptyLineAndNothingElseIsLeft) {
  const test::TempDir dir;
  const Sample a{"A", {1, 2, 3}};
  const Sample b{"B", {4, 5, 6}};
  ASSERT_TRUE(Save({dir.Path()}, a));
  const auto saved = Save({dir.Path()}, b);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->file, dir.Path() / "bugreport.txt");
  EXPECT_EQ(test::ReadFile(saved->file), ReportOf(a) + "\n\n" + ReportOf(b) + "\n\n");
  // No temporary file stays beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(BugReportFileTest, TheSavedReportCarriesTheRaisedCount) {
  const test::TempDir dir;
  const Sample a{"A", {1, 2, 3}};
  ASSERT_TRUE(Save({dir.Path()}, a));
  const auto saved = Save({dir.Path()}, a);
  ASSERT_TRUE(saved);
  EXPECT_EQ(layout::HeaderValue(saved->report, layout::kCount), "2");
}

TEST(BugReportFileTest, AnUnwritableExecutableFolderFallsBackToThePerUserFolder) {
  const test::TempDir dir;
  // A folder below a plain file can be made by nobody, root included.
  const auto blocker = dir.WriteFile("blocker");
  const auto perUser = dir.Path() / "data" / "Dolvin" / "Tarnwell Updater";
  const auto saved = Save({blocker / "bin", perUser}, {"A", {1, 2, 3}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->file, perUser / "bugreport.txt");
  EXPECT_EQ(Contents(perUser / "bugreport.txt"), (std::vector<std::pair<std::string, std::string>>{{"A", "1"}}));
}

TEST(BugReportFileTest, NeitherFolderWritableLeavesNoFileAndNoMessage) {
  const test::TempDir dir;
  const auto blocker = dir.WriteFile("blocker");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto saved = Save({blocker / "bin", blocker / "data"}, {"A", {1, 2, 3}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(saved);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Two processes failing at once: every report of both lands, none is lost
// to the other's rewrite.
TEST(BugReportFileTest, TwoWritersAtOnceBothLand) {
  const test::TempDir dir;
  constexpr int kEach = 40;
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        const auto n = static_cast<std::uint32_t>(w * 1000 + i);
        ok = Save({dir.Path()}, {"W" + std::to_string(n), {n, n, n}}).has_value() && ok;
      }
      _exit(ok ? 0 : 1);
    }
    writers.push_back(pid);
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> messages;
  for (const auto& [message, count] : Contents(dir.Path() / "bugreport.txt")) messages.insert(message);
  EXPECT_EQ(messages.size(), 2u * kEach);
}

}  // namespace
}  // namespace tarnwell
