#pragma once

#include <objbase.h>

namespace tarnwell {

// COM for this thread as a single-threaded apartment, while it lives: what
// the shell, the imaging component, the save dialog, the Task Scheduler and
// screen readers' objects (handed over through WM_GETOBJECT) need of a GUI
// thread. Left as it was when the thread had COM already.
class ComApartment {
 public:
  ComApartment() noexcept : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (initialised_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

}  // namespace tarnwell
