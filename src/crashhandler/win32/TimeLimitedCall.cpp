/*
 * Runs a function on its own thread and stops waiting for it after a limit. Caller and worker
 * share an Outcome guarded by its mutex: the worker fills it in and notifies, the caller waits for
 * done.
 */
#include "crashhandler/win32/TimeLimitedCall.h"

#include <objbase.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwell {

namespace {

struct Outcome {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool result = false;
};

}  // namespace

bool CallWithTimeLimit(std::function<bool()> call, std::chrono::milliseconds limit) {
  // Owned by both threads, so a worker that ends after the caller has left still has somewhere to
  // write.
  auto outcome = std::make_shared<Outcome>();
  std::thread worker([outcome, call = std::move(call)] {
    const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    bool result = false;
    try {
      result = call();
    } catch (...) {
      // An exception leaving a thread would end the process.
      result = false;
    }
    if (com) ::CoUninitialize();
    const std::lock_guard lock(outcome->mutex);
    outcome->done = true;
    outcome->result = result;
    outcome->ended.notify_all();
  });
  std::unique_lock lock(outcome->mutex);
  if (!outcome->ended.wait_for(lock, limit, [&] { return outcome->done; })) {
    lock.unlock();
    worker.detach();
    return false;
  }
  const bool result = outcome->result;
  lock.unlock();
  worker.join();
  return result;
}

}  // namespace tarnwell
