#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tarnwell {

struct CrashBoxContent;

// What the wait box shows: "Please wait a moment..." titled "Information",
// with nothing to press.
CrashBoxContent WaitBoxContent();

// A report that is ready within this time shows no wait box: it would only flicker.
inline constexpr std::chrono::milliseconds kWaitBoxDelay{400};

// Builds the report (build runs on this thread) while, once building has
// taken longer than delay, "Please wait a moment..." titled "Information"
// is shown until it is done. What build throws is thrown here.
std::string BuildBehindWaitBox(const std::function<std::string()>& build, std::chrono::milliseconds delay = kWaitBoxDelay);

}  // namespace tarnwell
