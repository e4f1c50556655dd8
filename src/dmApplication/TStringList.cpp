/*
 * Searches linearly from the front, ignoring case, so among duplicates the lowest index is
 * returned, and -1 when nothing matches.
 */
#include "dmApplication/TStringList.h"

#include <algorithm>

#include "utils/AsciiText.h"

namespace tarnwell {

std::ptrdiff_t TStringList::IndexOf(const std::string& text) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const std::string& item) { return SameTextIgnoringCase(item, text); });
  return found == items_.end() ? -1 : found - items_.begin();
}

}  // namespace tarnwell
