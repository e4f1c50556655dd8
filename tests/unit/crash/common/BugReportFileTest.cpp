// The bug report file: append, merge repeats, trim, fall back, concurrency.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Neighbour.h"
#include "TempDir.h"
#include "crash/common/BugReportFile.h"
#include "crash/common/ReportLayout.h"

namespace tarnwell {
namespace {

namespace layout = reportlayout;
using Checksums = std::array<std::uint32_t, 3>;

// One failure to be saved. For a freeze the message becomes the freeze text and exceptionClass is
// not used. The defaults let most cases give just a message and checksums.
struct Sample {
  std::string message;
  Checksums checksums;
  bool freeze = false;
  std::size_t stackLines = 3;
  std::string exceptionClass = "ESample";
};

// Builds the report text with the layout functions. The date is fixed and the count is always 1,
// so equal samples give equal text, and any higher count found later was raised by the saving
// code.
std::string ReportOf(const Sample& s) {
  std::string report = layout::HeaderLine(layout::kDateTime, "2026-01-01 00:00:00 +0000");
  if (s.freeze) {
    report += layout::HeaderLine(layout::kFreeze, s.message);
  } else {
    report += layout::HeaderLine(layout::kExceptionClass, s.exceptionClass);
    report += layout::HeaderLine(layout::kExceptionMessage, s.message);
  }
  report += layout::HeaderLine(layout::kCount, "1");
  report += layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(s.checksums));
  report += layout::SectionLine("call stacks", "all threads");
  for (std::size_t i = 0; i < s.stackLines; ++i)
    report += "  0x0000000000401000  sample  frame " + std::to_string(i) + "\n";
  // Drops the last line's newline. Saving adds two newlines after a report, of which the first
  // ends this line and the second makes the empty line.
  report.pop_back();
  return report;
}

// What the file holds: each report's message (or freeze text) and count.
std::vector<std::pair<std::string, std::string>> Contents(const std::filesystem::path& file) {
  std::vector<std::pair<std::string, std::string>> contents;
  for (const std::string& report : SplitBugReports(test::ReadFile(file))) {
    const auto message = layout::HeaderValue(report, layout::kExceptionMessage);
    const auto freeze = layout::HeaderValue(report, layout::kFreeze);
    // An exception's message comes first, then the freeze text. A report with neither shows as
    // "?", which fails the comparison visibly instead of being skipped.
    contents.emplace_back(message ? *message : freeze.value_or("?"),
                          layout::HeaderValue(report, layout::kCount).value_or("?"));
  }
  return contents;
}

// Stands for one run of the program that fails once. Folders are tried in the order given, and the
// result is empty when none of them could be used.
std::optional<SavedBugReport> Save(const std::vector<std::filesystem::path>& folders, const Sample& s,
                                   std::uint64_t limit = 512000) {
  return SaveBugReport(folders, "bugreport.txt", ReportOf(s), limit);
}

// The expected pairs are message and count, in the order the reports stand in the file.
struct FileCase {
  const char* name;
  std::vector<Sample> saves;  // one run each, in order
  std::uint64_t limit;
  std::vector<std::pair<std::string, std::string>> expected;
};

// Runs each list of saves against a fresh folder and compares what the file then holds. Two
// exceptions are the same failure when class, full message and the first two checksums agree;
// freezes need all three checksums.
TEST(BugReportFileTest, AppendsMergesRepeatsAndTrims) {
  const Sample a{"A", {1, 2, 3}};
  const Sample b{"B", {4, 5, 6}};
  const Sample c{"C", {7, 8, 9}};
  // Measured, so the limit cases hold two of these reports and no more.
  const std::uint64_t stored = ReportOf(a).size() + 2;
  // A repeat moves to the end. For a, b, a, a the file goes from A1 B1 to B1 A2 and then B1 A3.
  // The three freezes work alike: the third matches the first and not the one with checksum 4, so
  // the other freeze stays in front with count 1 and the merged one follows with 2.
  const FileCase cases[] = {
      {"appended in order", {a, b}, 512000, {{"A", "1"}, {"B", "1"}}},
      {"a repeat replaces the earlier report, count raised each run", {a, b, a, a}, 512000, {{"B", "1"}, {"A", "3"}}},
      {"exceptions agree on the first two checksums only", {a, {"A", {1, 2, 99}}}, 512000, {{"A", "2"}}},
      {"same checksums, another message: two failures", {a, {"A'", {1, 2, 3}}}, 512000, {{"A", "1"}, {"A'", "1"}}},
      {"same checksums and message, another class: two failures",
       {a, {"A", {1, 2, 3}, false, 3, "EOther"}},
       512000,
       {{"A", "1"}, {"A", "1"}}},
      {"a repeat among different failures with one stack finds its own",
       {a, {"A'", {1, 2, 3}}, a},
       512000,
       {{"A'", "1"}, {"A", "2"}}},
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
      {"messages that differ after their first line: two failures",
       {{"line one\nline two", {1, 2, 3}}, {"line one\nline 2", {1, 2, 3}}},
       512000,
       {{"line one", "1"}, {"line one", "1"}}},
      {"a message with empty lines stays one report",
       {{"line one\n\nline three", {1, 1, 1}}, b},
       512000,
       {{"line one", "1"}, {"B", "1"}}},
  };
  for (const FileCase& fileCase : cases) {
    SCOPED_TRACE(fileCase.name);
    const test::TempDir dir;
    // The saves of one case build on each other in the same file. A failed save ends the whole
    // test, as the contents would mean nothing after it.
    for (const Sample& s : fileCase.saves) ASSERT_TRUE(Save({dir.Path()}, s, fileCase.limit));
    auto contents = Contents(dir.Path() / "bugreport.txt");
    // A multi-line message reads back as its first line plus indented ones.
    for (auto& [message, count] : contents) message = message.substr(0, message.find('\n'));
    // Compares order as well as counts, so a repeat merged in its old place would fail.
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
  // Byte for byte: the second save must leave the first report's text and its empty line as they
  // were.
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
  // Looks at the report handed back, not at the file: the caller must get the text with count 2,
  // although it passed in one with count 1.
  EXPECT_EQ(layout::HeaderValue(saved->report, layout::kCount), "2");
}

TEST(BugReportFileTest, AnUnwritableExecutableFolderFallsBackToThePerUserFolder) {
  const test::TempDir dir;
  // A folder below a plain file can be made by nobody, root included.
  const auto blocker = dir.WriteFile("blocker");
  const auto perUser = dir.Path() / "data" / "Dolvin" / "Tarnwell Updater";
  // The per-user path does not exist yet, so the save has to create its missing parent folders
  // too.
  const auto saved = Save({blocker / "bin", perUser}, {"A", {1, 2, 3}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->file, perUser / "bugreport.txt");
  EXPECT_EQ(Contents(perUser / "bugreport.txt"), (std::vector<std::pair<std::string, std::string>>{{"A", "1"}}));
}

TEST(BugReportFileTest, NeitherFolderWritableLeavesNoFileAndNoMessage) {
  const test::TempDir dir;
  const auto blocker = dir.WriteFile("blocker");
  // Output is captured around the save alone, and both streams are given back before the remaining
  // checks.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto saved = Save({blocker / "bin", blocker / "data"}, {"A", {1, 2, 3}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(saved);
  // The one entry is the blocker itself, so the failed attempts left nothing beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Two processes failing at once: every report of both lands, none is lost
// to the other's rewrite.
TEST(BugReportFileTest, TwoWritersAtOnceBothLand) {
  const test::TempDir dir;
  constexpr int kEach = 40;
  std::vector<pid_t> writers;
  // Real processes rather than threads, because the file must be protected between separate
  // programs.
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        // Writer 0 uses 0 to 39 and writer 1 uses 1000 to 1039. Message and checksums are thus
        // unique to each save, and nothing may be merged as a repeat.
        const auto n = static_cast<std::uint32_t>(w * 1000 + i);
        // The save stands left of &&, so it runs even after an earlier one failed, and ok
        // remembers any failure.
        ok = Save({dir.Path()}, {"W" + std::to_string(n), {n, n, n}}).has_value() && ok;
      }
      // Leaves at once with _exit, so the child neither returns into the test runner nor runs the
      // parent's exit handlers.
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
  // A set, since the two writers may interleave in any order. All 80 messages must be there.
  EXPECT_EQ(messages.size(), 2u * kEach);
}

// The neighbour holds a lock on folder until the object goes.
class HeldFolderLock {
 public:
  // The child changes to user and group 65534, takes the lock with flock, and only then creates
  // the "held" marker. The constructor returns once the marker exists, so the lock is surely held
  // by then. The signals folder must be writable for that user.
  HeldFolderLock(const std::filesystem::path& folder, const std::filesystem::path& signals) {
    const std::string ready = (signals / "held").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "flock", folder.c_str(), "sh",
               "-c", ("touch '" + ready + "' && exec sleep 600").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    while (!std::filesystem::exists(ready)) ::usleep(10000);
  }
  // The child leads its own process group, so the kill reaches flock and the command it started.
  // Both must go, because both have the locked descriptor open. The wait then reaps the child.
  ~HeldFolderLock() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same process a second time. With this no move exists
  // either, so the object is passed on in a unique_ptr.
  HeldFolderLock(const HeldFolderLock&) = delete;
  HeldFolderLock& operator=(const HeldFolderLock&) = delete;

 private:
  pid_t pid_ = -1;
};

struct NeighbourCase {
  const char* name;
  // Sets up the executable's folder (exe) with the neighbour; may hold a lock for the save.
  std::function<std::unique_ptr<HeldFolderLock>(const std::filesystem::path& exe, const std::filesystem::path& signals,
                                                 const std::filesystem::path& victim)>
      plant;
};

// Whatever the neighbour did to the executable's folder, the report lands in
// the per-user folder within seconds, owner only, and nothing of the user's
// is written through a link.
TEST(BugReportFileTest, ANeighboursTrapInTheExecutablesFolderSendsTheReportToThePerUserFolder) {
  // Files and locks of a second user can only be made by switching to that user.
  if (!test::CanActAsNeighbour()) GTEST_SKIP() << "acting as another user needs root";
  namespace fs = std::filesystem;
  using Held = std::unique_ptr<HeldFolderLock>;
  // Lets the neighbour create entries in the folder for a moment.
  const auto openToAll = [](const fs::path& exe) { fs::permissions(exe, fs::perms::all); };
  // Back to mode 0755, so that the planted file alone is the trap and not the folder's own mode.
  const auto closeAgain = [](const fs::path& exe) {
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  };
  const NeighbourCase cases[] = {
      {"bugreport.txt is a link to the user's file",
       [&](const fs::path& exe, const fs::path&, const fs::path& victim) {
         openToAll(exe);
         // The link points at the victim file, so a save that followed it would change the user's
         // file.
         EXPECT_TRUE(test::AsNeighbour("ln -s '" + victim.string() + "' '" + (exe / "bugreport.txt").string() + "'"));
         closeAgain(exe);
         return Held();
       }},
      {"bugreport.txt belongs to the neighbour",
       [&](const fs::path& exe, const fs::path&, const fs::path&) {
         openToAll(exe);
         EXPECT_TRUE(test::AsNeighbour("echo theirs > '" + (exe / "bugreport.txt").string() + "'"));
         closeAgain(exe);
         return Held();
       }},
      {"the folder is writable by others",
       [&](const fs::path& exe, const fs::path&, const fs::path&) {
         // Left open on purpose: here the folder's mode is the trap, with no file planted.
         openToAll(exe);
         return Held();
       }},
      {"the neighbour holds the folder's lock",
       [&](const fs::path& exe, const fs::path& signals, const fs::path&) {
         return std::make_unique<HeldFolderLock>(exe, signals);
       }},
  };
  for (const NeighbourCase& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    test::LetNeighbourIn(dir.Path());
    const fs::path exe = dir.Path() / "bin";
    const fs::path signals = dir.Path() / "signals";
    const fs::path perUser = dir.Path() / "data" / "Tarnwell Updater";
    fs::create_directories(exe);
    fs::create_directories(signals);
    // The neighbour runs as another user and must be able to create its marker here.
    fs::permissions(signals, fs::perms::all);
    const fs::path victim = dir.WriteFile(".bashrc", "mine");
    // Declared after dir and so destroyed before it: the lock's process is gone when the temporary
    // folder is removed.
    const Held held = c.plant(exe, signals, victim);

    const auto start = std::chrono::steady_clock::now();
    const auto saved = Save({exe, perUser}, {"A", {1, 2, 3}});
    // The neighbour keeps its lock for longer than the save runs, so the save has to give up
    // waiting by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->file, perUser / "bugreport.txt");
    EXPECT_EQ(test::ReadFile(victim), "mine");
    struct stat info {};
    ASSERT_EQ(::stat(saved->file.c_str(), &info), 0);
    // The mask removes the file type and keeps all permission bits, including set-user-id and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    ASSERT_EQ(::stat(perUser.c_str(), &info), 0);
    // The save created this folder, so its mode is checked as well as the file's.
    EXPECT_EQ(info.st_mode & 07777, 0700U);
  }
}

// The file exists beforehand with mode 0777, so the mode given to a newly created file would not
// be enough on its own.
TEST(BugReportFileTest, TheFileIsOwnerOnlyWhateverModeItHadBefore) {
  const test::TempDir dir;
  const auto file = dir.WriteFile("bugreport.txt", "");
  std::filesystem::permissions(file, std::filesystem::perms::all);
  ASSERT_TRUE(Save({dir.Path()}, {"A", {1, 2, 3}}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);
}

}  // namespace
}  // namespace tarnwell
