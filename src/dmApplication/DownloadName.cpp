#include "dmApplication/DownloadName.h"

#include <algorithm>

#include "dmApplication/WorkflowErrors.h"
#include "utils/MessageQuote.h"
#include "utils/SafeText.h"
#include "utils/UrlDecode.h"

namespace tarnwell {

namespace {

// The longest name the file systems take, in bytes; a longer one would only
// fail once the whole file has been downloaded.
constexpr std::size_t kLongestName = 255;

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool IsSafeFileName(const std::string& name) {
  // A dot name would also be hidden from the listing, and so never found again.
  if (name.empty() || name.front() == '.' || name.size() > kLongestName) return false;
  // ":" cuts the reply like the separators do, and on Windows it would name a
  // stream of another file or a drive.
  if (std::any_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || IsControl(c); })) {
    return false;
  }
  // C1 controls and invisible characters would steer every place that shows
  // the name, and a bidirectional override would show another name than is saved.
  return SafeText(name) == name;
}

}  // namespace

std::string DownloadFileName(const std::string& reply) {
  std::string path = reply;
  std::replace(path.begin(), path.end(), '/', '\\');
  const auto cut = path.find_last_of("\\:");
  const std::string encoded = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string name = UrlDecode(encoded);
  // The reply comes from outside; a decoded separator or dot name would let
  // it write or delete outside the firmware folder.
  if (!IsSafeFileName(name)) {
    throw EInvalidDownloadName("The update reply \"" + QuoteForMessage(reply) + "\" names no usable file (\"" +
                               QuoteForMessage(name) + "\")");
  }
  return name;
}

}  // namespace tarnwell
