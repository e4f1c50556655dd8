#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tarnwell {

// A report that is ready within this time shows no wait box: it would only flicker.
inline constexpr std::chrono::milliseconds kWaitBoxDelay{400};

// Builds the report on a thread of its own while this thread handles its
// messages and, once building has taken longer than delay, shows "Please
// wait a moment..." titled "Information", until the report is there. What
// build throws is thrown here.
std::string BuildBehindWaitBox(const std::function<std::string()>& build, std::chrono::milliseconds delay = kWaitBoxDelay);

}  // namespace tarnwell
