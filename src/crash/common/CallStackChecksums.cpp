/*
 * Condenses call stacks into three CRC-32 checksums: the failing thread's first frame, its whole
 * stack, and the stacks of all threads together. The stacks come in as lists of text keys, of the
 * kind FrameKey makes from a module and an offset.
 */
#include "crash/common/CallStackChecksums.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace tarnwell {

namespace {

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return static_cast<std::uint32_t>(crc);
}

std::string StackText(const std::vector<std::string>& keys) {
  std::string text;
  // The newline keeps frames apart: "ab", "c" and "a", "bc" would otherwise give the same text.
  for (const std::string& key : keys) text += key + '\n';
  return text;
}

}  // namespace

std::string FrameKey(const std::string& modulePath, std::uint64_t offsetInModule) {
  const auto slash = modulePath.rfind('/');
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx", static_cast<unsigned long long>(offsetInModule));
  // Only the file name is kept, so the install folder does not matter: "/opt/a/libx.so" with
  // offset 0x1f gives "libx.so+0x1f".
  return (slash == std::string::npos ? modulePath : modulePath.substr(slash + 1)) + offset;
}

std::array<std::uint32_t, 3> CallStackChecksums(const std::vector<std::string>& failingThread,
                                                const std::vector<std::vector<std::string>>& otherThreads) {
  const std::string failing = StackText(failingThread);
  std::vector<std::string> others;
  for (const auto& thread : otherThreads) others.push_back(StackText(thread));
  // Sorted so that the order in which the other threads were listed does not change the third
  // checksum.
  std::sort(others.begin(), others.end());
  std::string all = failing;
  for (const std::string& text : others) all += text;
  // A failing thread without frames gives 0 for the first two checksums, the CRC-32 of no bytes.
  return {Crc32(failingThread.empty() ? std::string_view() : std::string_view(failingThread.front())), Crc32(failing),
          Crc32(all)};
}

}  // namespace tarnwell
