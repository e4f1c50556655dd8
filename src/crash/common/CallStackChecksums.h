#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// A frame as the checksums see it: "<module file name>+0x<offset>", the
// frame's address relative to the start of the module that holds it, so that
// it is the same in every run whatever the load addresses.
std::string FrameKey(const std::string& modulePath, std::uint64_t offsetInModule);

// The three call-stack checksums of a report, CRC-32 each:
//  1. the crash site: the key of the failing thread's innermost frame (for an
//     exception the function that threw, for a freeze where the GUI thread waits);
//  2. the failing thread's whole stack: its keys, each followed by a line feed;
//  3. every thread: the text of 2, then each other thread's text as in 2, those
//     sorted, because thread ids and creation order differ from run to run.
// Two exception reports are the same when 1 and 2 agree, two freezes when all three do.
std::array<std::uint32_t, 3> CallStackChecksums(const std::vector<std::string>& failingThread,
                                                const std::vector<std::vector<std::string>>& otherThreads);

}  // namespace tarnwell
