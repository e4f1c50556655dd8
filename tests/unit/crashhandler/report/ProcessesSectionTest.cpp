// The processes section shows the user's own processes by their program's
// name and only counts the others'; a process of any name, none included,
// is listed. A section that fails says so and the next one still comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Neighbour.h"
#include "TempDir.h"
#include "crashhandler/report/ReportSections.h"
#include "crashhandler/report/TracedProcess.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// A process running program (with sh's exec, so no shell is left) as the
// given user, until the object goes.
class Sleeper {
 public:
  Sleeper(const fs::path& program, bool asNeighbour) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (asNeighbour) {
        ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program.c_str(), "600",
                 static_cast<char*>(nullptr));
      } else {
        ::execl(program.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    // Running the program once its executable shows in /proc.
    const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
    for (std::error_code ec; fs::read_symlink(exe, ec) != program; ::usleep(10000)) {
    }
  }
  ~Sleeper() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Rows start with the pid, right-aligned in seven places.
bool ListsPid(const std::string& text, pid_t pid) {
  char row[32];
  std::snprintf(row, sizeof row, "\n%7d  ", static_cast<int>(pid));
  return text.find(row) != std::string::npos;
}

TEST(ProcessesSection, ListsOwnProcessesByProgramNameAndCountsTheOthers) {
  if (!test::CanActAsNeighbour()) GTEST_SKIP() << "acting as another user needs root";
  const test::TempDir dir;
  test::LetNeighbourIn(dir.Path());
  const fs::path program = dir.Path() / "a-program-with-a-long-name";
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  const Sleeper own(program, false);
  const Sleeper neighbours(program, true);

  const std::string text = ListRunningProcesses();
  EXPECT_TRUE(ListsPid(text, own.Pid())) << text;
  EXPECT_FALSE(ListsPid(text, neighbours.Pid())) << text;
  EXPECT_NE(text.find("  a-program-with-a-long-name\n"), std::string::npos) << text;
  const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
  const std::string leftOut = text.substr(last);
  EXPECT_TRUE(leftOut.ends_with(" processes of other users left out\n")) << leftOut;
  EXPECT_GE(std::stoul(leftOut), 1U);
}

// A child of this process that has set its kernel name to nothing, until the object goes.
class NamelessChild {
 public:
  NamelessChild() {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_NAME, "", 0, 0, 0);
      (void)::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    (void)::read(ready[0], &byte, 1);
    ::close(ready[0]);
  }
  ~NamelessChild() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  NamelessChild(const NamelessChild&) = delete;
  NamelessChild& operator=(const NamelessChild&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(ProcessesSection, ListsAProcessWithoutAName) {
  const NamelessChild nameless;
  std::string comm;
  std::getline(std::ifstream("/proc/" + std::to_string(nameless.Pid()) + "/comm"), comm);
  ASSERT_EQ(comm, "");
  const std::string text = ListRunningProcesses();
  EXPECT_TRUE(ListsPid(text, nameless.Pid())) << text;
  const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_NE(text.find("  " + program + "\n"), std::string::npos) << text;
}

TEST(ReportSectionsTest, ASectionThatFailsSaysSoAndTheNextStillComes) {
  const NamelessChild child;
  TracedProcess process(child.Pid());
  ReportSections sections;
  sections.Register("first", "fails", [](TracedProcess&) -> std::string { throw std::out_of_range("odd line"); });
  sections.Register("second", "works", [](TracedProcess&) { return std::string("fine\n"); });
  EXPECT_EQ(sections.Render("first|second", process),
            "-- first: fails --\n(could not be read: odd line)\n-- second: works --\nfine\n");
}

}  // namespace
}  // namespace tarnwell
