#include "crashhandler/win32/RequestLoop.h"

#include <array>
#include <cstddef>
#include <optional>

#include "crash/common/CrashRequestCheck.h"
#include "crashhandler/GiveUpTimer.h"
#include "crashhandler/win32/SuspensionLedger.h"

namespace tarnwell {

namespace {

bool ReadWhole(HANDLE pipe, void* data, DWORD size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    DWORD got = 0;
    if (!::ReadFile(pipe, bytes, size, &got, nullptr) || got == 0) return false;
    bytes += got;
    size -= got;
  }
  return true;
}

bool Tell(HANDLE pipe, HandlerStage stage, UserChoice choice = UserChoice::Close) {
  CrashReply reply;
  reply.stage = stage;
  reply.choice = choice;
  DWORD written = 0;
  return ::WriteFile(pipe, &reply, sizeof reply, &written, nullptr) && written == sizeof reply;
}

}  // namespace

bool ServeRequests(HANDLE requests, HANDLE replies, std::chrono::milliseconds ownLimit, const RequestHandling& handle) {
  bool restart = false;
  for (;;) {
    std::array<std::byte, sizeof(CrashRequest)> received;
    if (!ReadWhole(requests, received.data(), static_cast<DWORD>(received.size()))) break;  // the program has ended
    // A pipe keeps no bounds between requests: after one that is refused no
    // further word is trusted. The program sees its handler gone and reports
    // by itself.
    const std::optional<CrashRequest> request = CheckedCrashRequest(received);
    if (!request) break;
    if (!Tell(replies, HandlerStage::Received)) break;
    HandlerStage stage = HandlerStage::Answered;
    UserChoice choice = UserChoice::Close;
    try {
      SuspensionLedger suspended;
      GiveUpTimer limit(ownLimit, [&suspended] { suspended.ResumeAllAndEndHandler(); });
      // A program that has gone meanwhile is seen at the next read.
      choice = handle(*request, suspended, [&] {
        limit.Disarm();
        Tell(replies, HandlerStage::BoxShown);
      });
    } catch (...) {
      // Out of memory, say: the program then reports the failure itself.
      stage = HandlerStage::Failed;
    }
    restart = stage == HandlerStage::Answered && choice == UserChoice::Restart;
    if (!Tell(replies, stage, choice)) break;
  }
  return restart;
}

}  // namespace tarnwell
