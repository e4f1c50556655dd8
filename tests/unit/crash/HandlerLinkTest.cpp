// The link to the handler process: what is started, and what the handler
// keeps to itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "TempDir.h"
#include "crash/HandlerLink.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A stand-in handler: records its process id, reads the request, tells the
// program the stages given (as "stage, choice" Python arguments), then waits
// for the link to close.
std::string StandIn(const fs::path& pidFile, const std::string& tells) {
  return "#!/usr/bin/python3\n"
         "import os, socket, struct, sys, time\n"
         "link = socket.socket(fileno=int(sys.argv[1]))\n"
         "open('" +
         pidFile.string() +
         "', 'w').write(str(os.getpid()))\n"
         "link.recv(65536)\n"
         "def tell(stage, choice=3):\n"
         "    link.send(struct.pack('<IBBxx', 0x54524331, stage, choice))\n" +
         tells + "link.recv(16)\n";
}

// True once the process has ended (a zombie until the link reaps it).
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field, state;
    stat >> field >> field >> state;
    if (!stat || state == "Z") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The program waits for signs of life from the handler, never for the user:
// a handler that does not acknowledge, or does not get its box up, is ended
// and the program reports by itself; once the box is up, the wait is the
// user's, however long.
TEST(HandlerLink, BoundsTheWaitForTheHandlerNotForTheUser) {
  struct Case {
    const char* what;
    std::string tells;
    HandlerTimeLimits limits;
    std::optional<UserChoice> expected;
    bool givenUp;
  };
  // Python needs a moment to start; only the limit under test is short.
  const Case cases[] = {
      {"never acknowledges", "time.sleep(60)\n", {300ms, 60s, 40s}, std::nullopt, true},
      {"acknowledges, box never up", "tell(1)\n", {20s, 300ms, 200ms}, std::nullopt, true},
      // The two stages come back to back; the limit between them allows for a busy machine.
      {"box up, the user answers after every limit",
       "tell(1)\ntell(2)\ntime.sleep(3)\ntell(3, 2)\n",
       {20s, 2s, 1s},
       UserChoice::Restart,
       false},
      {"answers without a box", "tell(1)\ntell(3, 3)\n", {20s, 20s, 10s}, UserChoice::Close, false},
      {"cannot handle the request", "tell(1)\ntell(4)\n", {20s, 20s, 10s}, std::nullopt, false},
      {"dies", "sys.exit(0)\n", {20s, 20s, 10s}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir dir;
    const fs::path pidFile = dir.Path() / "pid";
    const fs::path handler = dir.WriteFile("tarnwell-crashhandler", StandIn(pidFile, c.tells));
    fs::permissions(handler, fs::perms::owner_all);
    HandlerLink link(handler.string(), {"/bin/true"}, c.limits);
    ASSERT_TRUE(link.Connected());
    CrashRequest request;
    EXPECT_EQ(link.Ask(request), c.expected);
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    if (c.givenUp) {
      EXPECT_TRUE(EndsWithin(pid, 10s)) << "a handler that was given up still runs";
      // The link stays closed: no second wait for a handler that hung once.
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(link.Ask(request), std::nullopt);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    }
  }
}

}  // namespace
}  // namespace tarnwell
