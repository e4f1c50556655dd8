// The processes section shows the user's own processes by their program's
// name and only counts the others'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Neighbour.h"
#include "TempDir.h"
#include "crashhandler/report/ReportSections.h"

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

}  // namespace
}  // namespace tarnwell
