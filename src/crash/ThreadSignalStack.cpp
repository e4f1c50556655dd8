/*
 * Starts threads with an alternate signal stack already in place. The exported pthread_create
 * packs the caller's routine and argument into a heap request and hands it to the C library's
 * function, and the new thread unpacks it, installs its stack and then runs the routine.
 * PrepareThreadSignalStacks looks that function up early, so later calls find the pointer cached.
 */
#include "crash/ThreadSignalStack.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <memory>
#include <new>

namespace tarnwell {

namespace {

using ThreadStart = void* (*)(void*);
using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, ThreadStart, void*);

PthreadCreate RealPthreadCreate() {
  static const PthreadCreate real = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  return real;
}

// The calling thread's alternate signal stack, from its start to its end.
class AlternateStack {
 public:
  AlternateStack() {
    stack_t current{};
    // A sanitizer's runtime gives each thread its own and frees it itself.
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    try {
      memory_ = std::make_unique_for_overwrite<std::byte[]>(kAlternateSignalStackSize);
    } catch (const std::bad_alloc&) {
      return;
    }
    stack_t alternate{};
    alternate.ss_sp = memory_.get();
    alternate.ss_size = kAlternateSignalStackSize;
    // memory_ stays set only if the kernel took the stack, which is what the destructor goes by.
    if (::sigaltstack(&alternate, nullptr) != 0) memory_.reset();
  }
  ~AlternateStack() {
    // Null means this object installed nothing, so a stack set up by someone else is left alone.
    // Otherwise the stack is disabled first, because memory_ is freed right after this body.
    if (!memory_) return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    ::sigaltstack(&disabled, nullptr);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

 private:
  std::unique_ptr<std::byte[]> memory_;
};

struct StartRequest {
  ThreadStart routine;
  void* argument;
};

void* StartWithAlternateStack(void* raw) {
  // Copied and freed before the routine runs, so a routine that leaves through pthread_exit leaks
  // no request.
  const StartRequest start = *std::unique_ptr<StartRequest>(static_cast<StartRequest*>(raw));
  // Thread-local: destroyed when the thread ends, however it ends.
  thread_local AlternateStack stack;
  (void)stack;
  return start.routine(start.argument);
}

}  // namespace

void PrepareThreadSignalStacks() { (void)RealPthreadCreate(); }

}  // namespace tarnwell

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  const tarnwell::PthreadCreate real = tarnwell::RealPthreadCreate();
  if (real == nullptr) return EAGAIN;
  std::unique_ptr<tarnwell::StartRequest> start;
  try {
    start = std::make_unique<tarnwell::StartRequest>(tarnwell::StartRequest{routine, argument});
  } catch (const std::bad_alloc&) {
    // With no memory for a request the thread still starts, just without its alternate stack.
    return real(thread, attributes, routine, argument);
  }
  const int result = real(thread, attributes, tarnwell::StartWithAlternateStack, start.get());
  // The new thread owns its request from here.
  if (result == 0) (void)start.release();
  return result;
}
