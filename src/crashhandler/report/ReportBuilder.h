#pragma once

#include <string>
#include <string_view>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

class TracedProcess;
class ReportSections;

// Builds the full bug report of one failure from the stopped process: the
// header items, the call stacks of all threads (the failing or frozen one
// first), its registers, a dump of its stack, a short disassembly at the
// failure, then the registered sections in Plugins order. Laid out as in
// crash/ReportLayout.h, with count 1; the report file raises the count.
std::string BuildReport(const CrashRequest& request, TracedProcess& process, const ReportSections& sections,
                        const std::string& programPath);

// The report when the process could not be stopped and read at all: the
// header items, and in place of the stacks why they could not be read.
std::string UnreadProcessReport(const CrashRequest& request, const std::string& programPath, std::string_view reason);

// The failure's own text: the exception's message, or the freeze text.
std::string FailureMessage(const CrashRequest& request);

}  // namespace tarnwell
