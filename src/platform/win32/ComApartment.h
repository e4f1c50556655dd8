#pragma once

#include <objbase.h>

namespace tarnwell {

// COM for this thread as a single-threaded apartment, while it lives: what
// the shell, the Task Scheduler and screen readers' objects (handed over
// through WM_GETOBJECT) need of a GUI thread. Left as it was when the
// thread had COM already.
class ComApartment {
 public:
  ComApartment() noexcept : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialised_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

}  // namespace tarnwell
