#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwell {

// The trusted timestamp of the firmware file accepted last, kept in a small
// file beside the firmware folder, in the trusted comment's own form.

// Nothing when there is no record yet, or none that can be read: the first
// download after it is bound by name only.
std::optional<std::uint64_t> ReadAcceptedTimestamp(const std::string& recordPath);

// Replaces the record at once, never leaving half of it. Throws EFCreateError
// when it cannot be written.
void RecordAcceptedSignature(const std::string& recordPath, std::uint64_t timestamp, const std::string& fileName);

}  // namespace tarnwell
