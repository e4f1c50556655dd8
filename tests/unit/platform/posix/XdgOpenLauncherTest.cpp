#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "WorkflowDoubles.h"
#include "platform/posix/XdgOpenLauncher.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

// Puts a recording xdg-open first on PATH for the life of the object.
class RecordingXdgOpen {
 public:
  RecordingXdgOpen() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const fs::path script = temp_.Path() / "xdg-open";
    // Its session id (the sixth field of its stat) first; the arguments last,
    // as the sign that it ran.
    WriteFile(script,
              "#!/bin/sh\ncut -d' ' -f6 /proc/$$/stat > \"$0.session\"\n"
              "printf '%s\\n' \"$#\" \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n");
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", (temp_.Path().string() + ":" + oldPath_).c_str(), 1);
  }
  ~RecordingXdgOpen() { ::setenv("PATH", oldPath_.c_str(), 1); }
  RecordingXdgOpen(const RecordingXdgOpen&) = delete;
  RecordingXdgOpen& operator=(const RecordingXdgOpen&) = delete;

  // What the script was given, once it has run.
  std::string WaitForArguments() const {
    const fs::path args = temp_.Path() / "xdg-open.args";
    for (int i = 0; i < 500 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(args);
  }
  std::string Session() const { return ReadFile(temp_.Path() / "xdg-open.session"); }

 private:
  TempDir temp_;
  std::string oldPath_;
};

TEST(XdgOpenLauncher, PassesThePathAsOneArgumentWithoutAShellInASessionOfItsOwnAndLeavesNoChild) {
  RecordingXdgOpen recorder;
  XdgOpenLauncher launcher;
  launcher.Open("/tmp/a b;$(touch x)'.bin");

  EXPECT_EQ(recorder.WaitForArguments(), "1\n/tmp/a b;$(touch x)'.bin\n");
  // Out of our session: when we lead a terminal's, its hang-up at our end
  // must not reach the opened program.
  const std::string session = recorder.Session();
  EXPECT_FALSE(session.empty());
  EXPECT_NE(session, std::to_string(::getsid(0)) + "\n");
  // The middle process was reaped and xdg-open is not our child.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(XdgOpenLauncher, AnOpenerThatCannotBeStartedFailsClearly) {
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  TempDir empty;
  ::setenv("PATH", empty.Path().c_str(), 1);
  XdgOpenLauncher launcher;
  std::string message = "(no exception)";
  try {
    launcher.Open("/tmp/fw.bin");
  } catch (const ELaunchError& e) {
    message = e.Message();
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(
      message,
      "Cannot open \"/tmp/fw.bin\": the desktop's opener xdg-open could not be started. No such file or directory");
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace tarnwell::test
