#include "crashhandler/win32/SuspensionLedger.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwell {

bool SuspensionLedger::Suspend(HANDLE thread) {
  // Suspended under the lock, so that no thread is suspended between the
  // limit's resume and the handler's end.
  const std::lock_guard lock(mutex_);
  threads_.reserve(threads_.size() + 1);
  if (::SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
  threads_.push_back(thread);
  return true;
}

void SuspensionLedger::ResumeAll() {
  const std::lock_guard lock(mutex_);
  for (HANDLE thread : threads_) ::ResumeThread(thread);
  threads_.clear();
}

void SuspensionLedger::RunBriefly(HANDLE thread, DWORD milliseconds) {
  // Under the lock, so that the limit's resume cannot come in between.
  const std::lock_guard lock(mutex_);
  if (std::find(threads_.begin(), threads_.end(), thread) == threads_.end()) return;
  ::ResumeThread(thread);
  ::Sleep(milliseconds);
  ::SuspendThread(thread);
}

void SuspensionLedger::ResumeAllAndEndHandler() noexcept {
  // Never released: the process ends holding it.
  mutex_.lock();
  for (HANDLE thread : threads_) ::ResumeThread(thread);
  static constexpr char kText[] = "tarnwell-crashhandler: the box was not up in time; giving up\n";
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE) ::WriteFile(error, kText, sizeof kText - 1, &written, nullptr);
  ::TerminateProcess(::GetCurrentProcess(), EXIT_FAILURE);
  for (;;) ::Sleep(INFINITE);
}

}  // namespace tarnwell
