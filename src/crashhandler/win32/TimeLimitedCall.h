#pragma once

#include <chrono>
#include <functional>

namespace tarnwell {

// Runs call on a thread of its own, with COM initialised there, and waits
// for it at most limit: its result, or false when it has not returned by
// then. A call still running is left to end on its own (a system call into
// a mail program cannot be taken back), so it must own whatever it uses.
bool CallWithTimeLimit(std::function<bool()> call, std::chrono::milliseconds limit);

}  // namespace tarnwell
