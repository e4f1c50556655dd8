#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

class TargetProcess;
struct ThreadState;

// The full bug report of one failure of the program on Windows, laid out
// as on every platform (crash/common/ReportLayout.h) with count 1: the
// header items, the call stacks of all threads (the failing one first, each
// frame as address, module+offset and, where the debug information tells,
// source line and function), the failing thread's registers, a dump of its
// stack, the disassembly section, and the registered sections in Plugins
// order. threads: the program's threads, suspended.
std::string BuildReport(const CrashRequest& request, const TargetProcess& process,
                        const std::vector<ThreadState>& threads, const std::string& programPath);

// The report when the program could not be read at all: the header items,
// and in place of the stacks why they could not be read.
std::string UnreadProcessReport(const CrashRequest& request, const std::string& programPath, std::string_view reason);

}  // namespace tarnwell
