/*
 * Two independent checks that return quietly when a download may go ahead and throw when it may
 * not. DownloaderWorkBegin calls RequireFreeSpace with the announced length.
 */
#include "dmApplication/DownloadPreconditions.h"

#include <string_view>

#include "dmApplication/WorkflowErrors.h"
#include "platform/FreeSpace.h"
#include "utils/AsciiText.h"
#include "utils/MessageQuote.h"

namespace tarnwell {

namespace {

constexpr std::uint64_t kBytesPerMb = 1000 * 1000;

bool HasScheme(std::string_view url, std::string_view scheme) {
  // substr stops at the end of a short url, which then compares unequal instead of throwing.
  return SameTextIgnoringCase(url.substr(0, scheme.size()), scheme);
}

}  // namespace

void RefuseDowngrade(const std::string& serviceUrl, const std::string& downloadUrl) {
  if (!HasScheme(serviceUrl, "https://") || !HasScheme(downloadUrl, "http://")) return;
  throw EInsecureDownload("The update service is reached over https, but it named a download over plain http (" +
                          QuoteForMessage(downloadUrl) + "). The download was refused.");
}

void RequireFreeSpace(const std::string& folder, std::int64_t announcedBytes) {
  // This also keeps a negative size from turning into a huge unsigned one below.
  if (announcedBytes <= 0) return;
  const auto needed = static_cast<std::uint64_t>(announcedBytes);
  const std::optional<std::uint64_t> free = FreeBytesOf(folder);
  if (!free || needed <= *free) return;
  // Rounded so that what is needed never shows as what is free.
  const std::uint64_t neededMb = needed / kBytesPerMb + (needed % kBytesPerMb != 0 ? 1 : 0);
  // With 1,500,001 bytes needed and 1,500,000 free, the message says 2 MB needed and 1 MB free.
  throw ENotEnoughDiskSpace("Not enough disk space for the download in \"" + folder + "\": it needs " +
                            std::to_string(neededMb) + " MB, " + std::to_string(*free / kBytesPerMb) + " MB free.");
}

}  // namespace tarnwell
