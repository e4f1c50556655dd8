#pragma once

#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwell {

// The kernel's id of the calling thread, as the handler attaches to it.
// Async-signal-safe.
inline pid_t ThreadId() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace tarnwell
