// The link to the handler process: what is started, and what the handler
// keeps to itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "crash/HandlerLink.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// Without the program's own location the handler path is relative: then no
// handler at all, rather than whatever the current folder holds.
TEST(HandlerLink, ARelativeHandlerPathStartsNothing) {
  const test::TempDir dir;
  const fs::path marker = dir.Path() / "started";
  const fs::path planted = dir.WriteFile("tarnwell-crashhandler", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(planted, fs::perms::owner_all);
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  {
    const HandlerLink link("tarnwell-crashhandler", {"/bin/true"});
    EXPECT_FALSE(link.Connected());
  }
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(marker));
}

// The handler's end of the link is closed on exec, so nothing the handler
// starts (the mail program, an image editor) holds it.
TEST(HandlerLink, TheHandlersEndIsClosedOnExec) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ends[0]);
    const std::string fd = std::to_string(ends[1]);
    ::execl(TARNWELL_CRASHHANDLER, TARNWELL_CRASHHANDLER, fd.c_str(), "/bin/true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  // The handler marks its end at start; wait until /proc shows it.
  const std::string fdinfo = "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(ends[1]);
  bool closeOnExec = false;
  for (int looks = 0; looks < 3000 && !closeOnExec; ++looks) {
    std::ifstream info(fdinfo);
    for (std::string key; info >> key;) {
      if (key != "flags:") continue;
      std::string flags;
      info >> flags;
      closeOnExec = (std::stoul(flags, nullptr, 8) & O_CLOEXEC) != 0;
    }
    if (!closeOnExec) ::usleep(10000);
  }
  EXPECT_TRUE(closeOnExec);
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tarnwell
